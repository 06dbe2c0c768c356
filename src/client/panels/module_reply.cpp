/*
 * Builds the reply on a copy, so the request's other keys are echoed.
 */
#include "module_reply.h"

QJsonObject moduleReply(const QJsonObject &request)
{
    QJsonObject reply = request;
    reply.insert("Result", 0);
    reply.insert("Data", QJsonObject());
    return reply;
}
