#include "HttpRequest.h"

#include <QList>

#include <algorithm>
#include <cstring>

namespace {

// A QByteArray holds less than 2 GiB, whatever the limits say.
constexpr qint64 kMaxBodySize = 0x7fffffff - 4096;
// Reserved at once for a body; more comes as its bytes arrive.
constexpr qint64 kBodyReserve = 64 * 1024;

} // namespace

HttpRequest::HttpRequest(const Limits &limits) : mLimits(limits) {}

QByteArray HttpRequest::getHeader(const QByteArray &name) const
{
    return mHeaders.value(name.toLower());
}

bool HttpRequest::isKeepAlive() const
{
    const QByteArray connection = getHeader("connection").trimmed().toLower();
    if (mVersion == "HTTP/1.1")
        return connection != "close";
    return connection == "keep-alive";
}

QByteArray HttpRequest::decodePath(const QByteArray &raw)
{
    QByteArray path = raw;
    const int query = path.indexOf('?');
    if (query >= 0)
        path.truncate(query);
    // '+' first, so an encoded "%2B" stays a plus sign.
    path.replace('+', ' ');
    return QByteArray::fromPercentEncoding(path);
}

HttpRequest::Status HttpRequest::feed(const char *data, qint64 size, qint64 *consumed)
{
    qint64 pos = 0;
    while (mStatus == Status::Incomplete && pos < size) {
        if (mStage == Stage::Body) {
            const qint64 want = mContentLength - mBody.size();
            const qint64 take = qMin(want, size - pos);
            mBody.append(data + pos, int(take));
            pos += take;
            if (mBody.size() == mContentLength) {
                mStage = Stage::Done;
                mStatus = Status::Complete;
            }
            break;
        }
        const char *nl = static_cast<const char *>(memchr(data + pos, '\n', size_t(size - pos)));
        const qint64 end = nl ? (nl - data) + 1 : size;
        mHeadSize += end - pos;
        if (mHeadSize > mLimits.maxRequestSize) {
            mStatus = Status::TooLarge;
            pos = end;
            break;
        }
        mLine.append(data + pos, int(end - pos));
        pos = end;
        if (!nl)
            break;
        QByteArray line = mLine;
        mLine.clear();
        line.chop(1);
        if (line.endsWith('\r'))
            line.chop(1);
        mStatus = parseLine(line);
    }
    if (consumed)
        *consumed = pos;
    return mStatus;
}

HttpRequest::Status HttpRequest::parseLine(const QByteArray &line)
{
    if (mStage == Stage::RequestLine) {
        // Empty lines before a request are tolerated, as in RFC 7230.
        if (line.isEmpty())
            return Status::Incomplete;
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() != 3 || parts[0].isEmpty() || parts[1].isEmpty() ||
            !parts[2].startsWith("HTTP/"))
            return Status::Bad;
        mMethod = parts[0];
        mRawPath = parts[1];
        mPath = decodePath(mRawPath);
        mVersion = parts[2];
        mStage = Stage::Headers;
        return Status::Incomplete;
    }
    if (line.isEmpty())
        return headersDone();
    const int colon = line.indexOf(':');
    if (colon <= 0)
        return Status::Bad;
    const QByteArray name = line.left(colon).trimmed().toLower();
    const QByteArray value = line.mid(colon + 1).trimmed();
    if (mHeaders.contains(name))
        mHeaders[name] += ", " + value;
    else
        mHeaders.insert(name, value);
    return Status::Incomplete;
}

HttpRequest::Status HttpRequest::headersDone()
{
    // Bodies in chunked transfer coding are not taken.
    if (mHeaders.contains("transfer-encoding"))
        return Status::Bad;
    if (mHeaders.contains("content-length")) {
        // Digits only: no sign, no second value joined from a repeated header.
        const QByteArray text = mHeaders.value("content-length");
        bool ok = !text.isEmpty() && std::all_of(text.begin(), text.end(),
                                                 [](char c) { return c >= '0' && c <= '9'; });
        mContentLength = ok ? text.toLongLong(&ok) : 0;
        if (!ok || mContentLength < 0)
            return Status::Bad;
    }
    const bool multipart = getHeader("content-type").toLower().startsWith("multipart/form-data");
    // The room left is compared, never head + length: a length near the
    // largest 64-bit value would wrap the sum below the limit.
    const qint64 room = multipart ? mLimits.maxMultiPartSize : mLimits.maxRequestSize - mHeadSize;
    if (mContentLength > room || mContentLength > kMaxBodySize)
        return Status::TooLarge;
    if (mContentLength == 0) {
        mStage = Stage::Done;
        return Status::Complete;
    }
    // Memory grows with the bytes that arrive, not with what the peer
    // announced.
    mBody.reserve(int(qMin(mContentLength, kBodyReserve)));
    mStage = Stage::Body;
    return Status::Incomplete;
}
