#pragma once

#include <QByteArray>
#include <QMap>

class QTcpSocket;

// The response to one request. Headers go out with the first write; a body
// written in one call marked as the last part gets a "Content-Length",
// anything else is sent in chunked transfer coding.
class HttpReply
{
public:
    explicit HttpReply(QTcpSocket *socket);

    void setStatus(int code, const QByteArray &text);
    void setHeader(const QByteArray &name, const QByteArray &value);
    void setHeader(const QByteArray &name, qint64 value);
    const QMap<QByteArray, QByteArray> &getHeaders() const { return mHeaders; }
    // One "Set-Cookie" line per name: name=value followed by the attributes.
    void setCookie(const QByteArray &name, const QByteArray &value,
                   const QByteArray &attributes = QByteArray());

    void write(const QByteArray &data, bool lastPart = false);
    bool hasSentLastPart() const { return mSentLastPart; }
    int getStatusCode() const { return mStatusCode; }

private:
    // Bodies up to this size go out in the same write as the headers.
    static const int kOneWriteLimit = 1 << 20;

    QByteArray headerText() const;
    void writeHeaders();
    bool writeToSocket(const QByteArray &data);

    QTcpSocket *mSocket;
    int mStatusCode = 200;
    QByteArray mStatusText = "OK";
    QMap<QByteArray, QByteArray> mHeaders;
    QMap<QByteArray, QByteArray> mCookies;
    bool mSentHeaders = false;
    bool mSentLastPart = false;
    bool mChunked = false;
};
