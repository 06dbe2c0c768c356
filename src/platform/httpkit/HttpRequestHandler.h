#pragma once

class HttpRequest;
class HttpReply;

// What a listener calls for every complete request. service() runs in a
// connection thread, several at once, so implementations must be safe for
// concurrent calls.
class HttpRequestHandler
{
public:
    virtual ~HttpRequestHandler() = default;
    virtual void service(HttpRequest &request, HttpReply &reply) = 0;
    // Answers a request that needs no waiting (nothing that blocks) at once,
    // in the thread that reads the connection; false hands it to a
    // connection thread's service(). Runs in one thread only.
    virtual bool serviceAtOnce(HttpRequest &, HttpReply &) { return false; }
};
