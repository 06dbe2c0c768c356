#pragma once

#include <QString>

#include <atomic>

// What a connection thread needs to reach one client without touching the
// client object: its local-server name and whether its process has ended.
// Shared by reference, so it stays valid for a relay that outlives the
// client's entry in the table.
class ClientLink
{
public:
    enum class Outcome {
        Replied, // the reply is in the result
        Refused, // nobody listens on the name: the client is gone
        ConnectTimeout,
        Disconnected, // closed without a reply
        SocketError,
        TimedOut,
    };
    struct Result
    {
        Outcome outcome = Outcome::TimedOut;
        QString reply;
    };

    explicit ClientLink(const QString &serverName) : mServerName(serverName) {}

    const QString &serverName() const { return mServerName; }
    bool processEnded() const { return mEnded.load(); }
    void setProcessEnded() { mEnded.store(true); }

    // One request and the first whole reply over a new local connection,
    // in the calling thread. Safe for concurrent calls.
    Result relay(const QString &request, int connectTimeoutMs, int replyTimeoutMs) const;

private:
    const QString mServerName;
    std::atomic<bool> mEnded{false};
};
