/*
 * Builds a response as bytes in memory. The first write() fixes the status line, headers and
 * cookies, so they must be set before it, and chooses between a known length and chunks. Later
 * writes add body until the last part, after which write() does nothing; takeOutput() empties the
 * buffer but leaves that state as it is.
 */
#include "HttpReply.h"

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
    // Kept apart from mHeaders, which holds one value per name, because each cookie needs its own
    // header line. Setting the same name again replaces the earlier cookie.
    mCookies.insert(name, text);
}

QByteArray HttpReply::headerText() const
{
    QByteArray head;
    head.reserve(512);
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

void HttpReply::write(const QByteArray &data, bool lastPart)
{
    if (mSentLastPart)
        return;
    if (!mSentHeaders) {
        if (lastPart) {
            mHeaders.insert("Content-Length", QByteArray::number(data.size()));
        } else if (!mHeaders.contains("Content-Length")) {
            mHeaders.insert("Transfer-Encoding", "chunked");
            mChunked = true;
        }
        mOutput += headerText();
        mSentHeaders = true;
    }
    if (mChunked) {
        // A chunk of size 0 would end the body, so empty data writes none. Sizes are hexadecimal:
        // 26 bytes go out as "1a", CRLF, the data, CRLF.
        if (!data.isEmpty())
            mOutput += QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n";
        if (lastPart)
            mOutput += "0\r\n\r\n";
    } else {
        mOutput += data;
    }
    if (lastPart)
        mSentLastPart = true;
}

QByteArray HttpReply::takeOutput()
{
    QByteArray out;
    out.swap(mOutput);
    return out;
}
