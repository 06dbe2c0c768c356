/*
 * Cuts the bytes received on a connection into RTSP requests and interleaved packets. A call to
 * rtsp_take_input() removes at most one item from the front of the buffer, so it has to be
 * repeated until nothing whole is left. Unfinished input stays in the buffer and is parsed from
 * its start on the next call, so no state is kept in between.
 */
#include "rtsp_request.h"

namespace {

constexpr int kMaxHead = 16384;
constexpr int kMaxBody = 65536;

} // namespace

QByteArray rtsp_request::header(const QByteArray &name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

bool rtsp_request::has_header(const QByteArray &name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

int rtsp_request::cseq() const
{
    bool ok = false;
    const int n = header("CSeq").toInt(&ok);
    // A missing header reads as empty text, which toInt() rejects, so it gives -1 like a malformed
    // or negative number.
    return ok && n >= 0 ? n : -1;
}

rtsp_input rtsp_take_input(QByteArray &buffer)
{
    rtsp_input in;
    // Line ends and blanks between requests are allowed and skipped.
    int skip = 0;
    while (skip < buffer.size() &&
           (buffer[skip] == '\r' || buffer[skip] == '\n' || buffer[skip] == ' '))
        ++skip;
    if (skip > 0)
        buffer.remove(0, skip);
    if (buffer.isEmpty())
        return in;
    if (buffer[0] == '$') {
        if (buffer.size() < 4)
            return in;
        // The length is big-endian and leaves out the four bytes in front: 01 F4 in hex means 500
        // bytes of data and 504 to remove.
        const int len = (uint8_t(buffer[2]) << 8) | uint8_t(buffer[3]);
        if (buffer.size() < 4 + len)
            return in;
        in.kind = rtsp_input::PACKET;
        in.channel = uint8_t(buffer[1]);
        in.packet = buffer.mid(4, len);
        buffer.remove(0, 4 + len);
        return in;
    }
    const int end = buffer.indexOf("\r\n\r\n");
    int head_len = end >= 0 ? end + 4 : -1;
    const int lf_end = buffer.indexOf("\n\n");
    // Heads with bare line feeds are accepted too, and whichever blank line comes first ends the
    // head.
    if (lf_end >= 0 && (head_len < 0 || lf_end + 2 < head_len))
        head_len = lf_end + 2;
    if (head_len < 0) {
        // Without this limit a peer that never ends its head would make the buffer grow on and on.
        if (buffer.size() > kMaxHead)
            in.kind = rtsp_input::BAD;
        return in;
    }
    if (head_len > kMaxHead) {
        in.kind = rtsp_input::BAD;
        return in;
    }
    const QList<QByteArray> lines = buffer.left(head_len).split('\n');
    rtsp_request &r = in.request;
    // The line is split at single spaces, so a doubled space gives a fourth part and the request
    // is BAD.
    const QList<QByteArray> first = lines[0].trimmed().split(' ');
    if (first.size() != 3 || !first[2].startsWith("RTSP/")) {
        in.kind = rtsp_input::BAD;
        return in;
    }
    r.method = first[0];
    r.uri = first[1];
    r.version = first[2];
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        if (line.isEmpty())
            continue;
        // Only the first colon separates, so a value may contain others.
        const int colon = line.indexOf(':');
        if (colon <= 0)
            continue; // not a header line: ignored, as most servers do
        r.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    int body_len = 0;
    // An absent header means no body, whereas an empty value fails the conversion and is BAD.
    if (r.has_header("Content-Length")) {
        bool ok = false;
        body_len = r.header("Content-Length").toInt(&ok);
        if (!ok || body_len < 0 || body_len > kMaxBody) {
            in.kind = rtsp_input::BAD;
            return in;
        }
    }
    // A fresh result is returned because in already holds the parsed head. The buffer still has
    // all of it for the next call.
    if (buffer.size() < head_len + body_len)
        return {};
    r.body = buffer.mid(head_len, body_len);
    r.raw = buffer.left(head_len + body_len);
    buffer.remove(0, head_len + body_len);
    in.kind = rtsp_input::REQUEST;
    return in;
}
