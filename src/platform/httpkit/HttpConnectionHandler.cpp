/*
 * Runs the pool's queue loop on its thread; another thread must destroy it.
 */
#include "HttpConnectionHandler.h"

#include "HttpConnectionHandlerPool.h"

HttpConnectionHandler::HttpConnectionHandler(HttpConnectionHandlerPool *pool)
    : mThread([pool, this] { pool->serveQueue(this); })
{}

HttpConnectionHandler::~HttpConnectionHandler()
{
    if (mThread.joinable())
        mThread.join();
}
