#pragma once

#include <QByteArray>
#include <QMap>

// The response to one request, gathered in memory: the connection sends it
// once the request handler has returned, in the connection's own thread.
// Headers go first; a body written in one call marked as the last part
// gets a "Content-Length", anything else is sent in chunked transfer coding.
class HttpReply
{
public:
    HttpReply() = default;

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

    // The bytes written so far, handed over to the caller.
    QByteArray takeOutput();

private:
    QByteArray headerText() const;

    QByteArray mOutput;
    int mStatusCode = 200;
    QByteArray mStatusText = "OK";
    QMap<QByteArray, QByteArray> mHeaders;
    QMap<QByteArray, QByteArray> mCookies;
    bool mSentHeaders = false;
    bool mSentLastPart = false;
    bool mChunked = false;
};
