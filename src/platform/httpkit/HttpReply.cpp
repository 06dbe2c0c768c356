#include "HttpReply.h"

#include <QTcpSocket>

HttpReply::HttpReply(QTcpSocket *socket) : mSocket(socket) {}

void HttpReply::setStatus(int code, const QByteArray &text)
{
    mStatusCode = code;
    mStatusText = text;
}

void HttpReply::setHeader(const QByteArray &name, const QByteArray &value)
{
    mHeaders.insert(name, value);
}

void HttpReply::setHeader(const QByteArray &name, qint64 value)
{
    mHeaders.insert(name, QByteArray::number(value));
}

void HttpReply::setCookie(const QByteArray &name, const QByteArray &value,
                          const QByteArray &attributes)
{
    QByteArray text = name + '=' + value;
    if (!attributes.isEmpty())
        text += "; " + attributes;
    mCookies.insert(name, text);
}

bool HttpReply::writeToSocket(const QByteArray &data)
{
    qint64 done = 0;
    while (done < data.size()) {
        if (mSocket->state() != QAbstractSocket::ConnectedState)
            return false;
        const qint64 n = mSocket->write(data.constData() + done, data.size() - done);
        if (n < 0)
            return false;
        done += n;
    }
    return true;
}

QByteArray HttpReply::headerText() const
{
    QByteArray head;
    head += "HTTP/1.1 " + QByteArray::number(mStatusCode) + ' ' + mStatusText + "\r\n";
    for (auto it = mHeaders.cbegin(); it != mHeaders.cend(); ++it)
        head += it.key() + ": " + it.value() + "\r\n";
    // Pages from any origin, public sites calling this private address
    // included, are let in: the recorder's page may be served from anywhere.
    head += "Access-Control-Allow-Origin: *\r\n";
    head += "Access-Control-Allow-Methods: *\r\n";
    head += "Access-Control-Allow-Headers: *\r\n";
    head += "Access-Control-Expose-Headers: *\r\n";
    head += "Access-Control-Allow-Private-Network: true\r\n";
    for (const QByteArray &cookie : mCookies)
        head += "Set-Cookie: " + cookie + "\r\n";
    head += "\r\n";
    return head;
}

void HttpReply::writeHeaders()
{
    writeToSocket(headerText());
    mSocket->flush();
    mSentHeaders = true;
}

void HttpReply::write(const QByteArray &data, bool lastPart)
{
    if (mSentLastPart)
        return;
    if (!mSentHeaders && lastPart && data.size() <= kOneWriteLimit) {
        // Headers and body in one write: a body sent apart would wait for
        // the peer's acknowledgement of the headers.
        mHeaders.insert("Content-Length", QByteArray::number(data.size()));
        mSentHeaders = true;
        writeToSocket(headerText() + data);
        mSocket->flush();
        mSentLastPart = true;
        return;
    }
    if (!mSentHeaders) {
        if (lastPart) {
            mHeaders.insert("Content-Length", QByteArray::number(data.size()));
        } else if (!mHeaders.contains("Content-Length")) {
            mHeaders.insert("Transfer-Encoding", "chunked");
            mChunked = true;
        }
        writeHeaders();
    }
    if (mChunked) {
        if (!data.isEmpty())
            writeToSocket(QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n");
        if (lastPart)
            writeToSocket("0\r\n\r\n");
    } else {
        writeToSocket(data);
    }
    if (lastPart) {
        mSocket->flush();
        mSentLastPart = true;
    }
}
