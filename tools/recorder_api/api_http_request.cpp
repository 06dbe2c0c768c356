/*
 * Parses one request from a buffer that may still be filling. Nothing is kept between calls: on
 * incomplete, the caller adds bytes and passes the buffer again from the same start. The head is
 * checked before the body is awaited, so a malformed head is refused at once. The outputs are
 * written only on complete.
 */
#include "api_http_request.h"

QByteArray api_http_request::header(const QByteArray &name) const
{
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    // An absent header and one with an empty value look the same here; has_header() tells them
    // apart.
    return {};
}

bool api_http_request::has_header(const QByteArray &name) const
{
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

http_parse_status parse_http_request(const QByteArray &buffer, api_http_request *out, int *consumed)
{
    const int head_end = buffer.indexOf("\r\n\r\n");
    if (head_end < 0)
        return buffer.size() > api_max_head_bytes ? http_parse_status::bad
                                                  : http_parse_status::incomplete;
    // Needed as well as the check above, since one large read can bring an oversized head together
    // with its end.
    if (head_end > api_max_head_bytes)
        return http_parse_status::bad;

    const QList<QByteArray> lines = buffer.left(head_end).split('\n');
    if (lines.isEmpty() || lines.size() - 1 > api_max_headers)
        return http_parse_status::bad;

    api_http_request req;
    const QList<QByteArray> start = lines.first().trimmed().split(' ');
    // Splitting on single spaces means a doubled space yields a fourth part and is refused.
    if (start.size() != 3 || start[0].isEmpty() || !start[1].startsWith('/') ||
        !start[2].startsWith("HTTP/1."))
        return http_parse_status::bad;
    req.method = start[0];
    req.path = start[1];
    req.version = start[2];

    for (int i = 1; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        // The last line has no CR, because the cut at head_end removed it.
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.contains('\r'))
            return http_parse_status::bad;
        const int colon = line.indexOf(':');
        // The colon test comes first so that an empty line, where colon is -1, never reaches
        // at(0).
        if (colon <= 0 || line.at(0) == ' ' || line.at(0) == '\t')
            return http_parse_status::bad; // no name, or an obsolete folded line
        req.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }

    // Body size is taken from Content-Length alone, so a body framed in another way could not be
    // delimited.
    if (req.has_header("Transfer-Encoding"))
        return http_parse_status::bad;
    int length = 0;
    if (req.has_header("Content-Length")) {
        bool ok = false;
        length = req.header("Content-Length").toInt(&ok);
        if (!ok || length < 0 || length > api_max_body_bytes)
            return http_parse_status::bad;
    }
    const int body_start = head_end + 4;
    // With head_end 40 and length 10 the body starts at 44, and 54 bytes are needed and consumed.
    // Bytes beyond that stay for the next request.
    if (buffer.size() - body_start < length)
        return http_parse_status::incomplete;
    req.body = buffer.mid(body_start, length);
    *out = req;
    *consumed = body_start + length;
    return http_parse_status::complete;
}
