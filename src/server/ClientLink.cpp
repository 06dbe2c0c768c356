/*
 * Carries one request to a client over a fresh local socket and classifies how the exchange ended.
 * Connecting and waiting for the reply have separate time limits, and the socket lives only for
 * the call, so concurrent relays share nothing but the constant server name.
 */
#include "ClientLink.h"

#include "json_frame.h"

#include <QDeadlineTimer>
#include <QLocalSocket>

ClientLink::Result ClientLink::relay(const QString &request, int connectTimeoutMs,
                                     int replyTimeoutMs) const
{
    Result result;
    QLocalSocket socket;
    socket.connectToServer(mServerName, QIODevice::ReadWrite);
    if (!socket.waitForConnected(connectTimeoutMs)) {
        qCritical("Connect failed.");
        // ClientMgr drops a client on Refused, so only errors showing that nobody listens map to
        // it; any other failure leaves the client in the table.
        const QLocalSocket::LocalSocketError error = socket.error();
        result.outcome = error == QLocalSocket::ServerNotFoundError ||
                                 error == QLocalSocket::ConnectionRefusedError
                             ? Outcome::Refused
                             : Outcome::ConnectTimeout;
        return result;
    }
    socket.write(request.toUtf8());
    socket.flush();

    // The reply may come in several pieces: read until it is one whole
    // object; text that is not an object is passed on as it came.
    QByteArray data;
    // One limit covers the whole reply, not each piece: with 30000 ms, a piece arriving after
    // 29000 leaves about 1000 for the rest.
    QDeadlineTimer deadline(replyTimeoutMs);
    for (;;) {
        data += socket.readAll();
        if (!data.isEmpty() && find_json_object_end(data).state != json_frame_state::incomplete) {
            result.outcome = Outcome::Replied;
            break;
        }
        if (socket.state() != QLocalSocket::ConnectedState) {
            result.outcome = Outcome::Disconnected;
            break;
        }
        if (deadline.hasExpired()) {
            result.outcome = Outcome::TimedOut;
            break;
        }
        if (!socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())))) {
            data += socket.readAll();
            // A wait that failed through a close or the deadline goes round again, where the
            // checks above name the outcome.
            if (socket.state() == QLocalSocket::ConnectedState && !deadline.hasExpired()) {
                result.outcome = Outcome::SocketError;
                break;
            }
        }
    }
    socket.abort();
    // Partial data also turns SocketError into Replied; after a time-out it is discarded.
    if (!data.isEmpty() && result.outcome != Outcome::TimedOut) {
        // A reply cut short by the peer's close is still passed on.
        result.outcome = Outcome::Replied;
    } else if (result.outcome == Outcome::Disconnected) {
        qCritical("disconnected.");
    } else if (result.outcome == Outcome::SocketError) {
        qCritical("socket error.");
    } else if (result.outcome == Outcome::TimedOut) {
        qCritical("read timeout.");
    }
    result.reply = result.outcome == Outcome::Replied ? QString::fromUtf8(data) : QString();
    return result;
}
