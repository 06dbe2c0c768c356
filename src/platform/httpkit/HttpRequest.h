#pragma once

#include <QByteArray>
#include <QMap>

struct HttpRequestLimits
{
    qint64 maxRequestSize = 16000;     // head and body of a plain request
    qint64 maxMultiPartSize = 1000000; // body of a multipart request
};

// One HTTP request, parsed from bytes as they arrive. The parser holds no
// socket: the connection handler feeds what it read and acts on the status.
class HttpRequest
{
public:
    enum class Status { Incomplete, Complete, TooLarge, Bad };

    using Limits = HttpRequestLimits;

    explicit HttpRequest(const Limits &limits = Limits());

    // Takes bytes of this request from data; *consumed tells how many were
    // used (the rest belongs to the next request on the connection).
    Status feed(const char *data, qint64 size, qint64 *consumed);
    Status status() const { return mStatus; }

    const QByteArray &getMethod() const { return mMethod; }
    // The path percent-decoded, '+' read as a space, without the query.
    const QByteArray &getPath() const { return mPath; }
    const QByteArray &getRawPath() const { return mRawPath; }
    const QByteArray &getVersion() const { return mVersion; }
    // Header names are stored in lower case.
    QByteArray getHeader(const QByteArray &name) const;
    const QMap<QByteArray, QByteArray> &getHeaderMap() const { return mHeaders; }
    const QByteArray &getBody() const { return mBody; }
    bool isKeepAlive() const;

    static QByteArray decodePath(const QByteArray &raw);

private:
    enum class Stage { RequestLine, Headers, Body, Done };

    Status parseLine(const QByteArray &line);
    Status headersDone();

    Limits mLimits;
    Stage mStage = Stage::RequestLine;
    Status mStatus = Status::Incomplete;
    QByteArray mLine;
    qint64 mHeadSize = 0;
    qint64 mContentLength = 0;
    QByteArray mMethod;
    QByteArray mRawPath;
    QByteArray mPath;
    QByteArray mVersion;
    QMap<QByteArray, QByteArray> mHeaders;
    QByteArray mBody;
};
