#pragma once

// Marks a request handler's wait for something outside the service (a
// client's reply, a client's start): while it waits, its connection thread
// does not count against "maxThread", so the requests behind it are served.
// Outside a connection thread it does nothing.
class HttpWaitScope
{
public:
    HttpWaitScope();
    ~HttpWaitScope();
    HttpWaitScope(const HttpWaitScope &) = delete;
    HttpWaitScope &operator=(const HttpWaitScope &) = delete;

private:
    bool mCounted = false;
};
