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
};
