/*
 * Cut walks the received bytes through the states Between, Header and Body and returns at the
 * first complete reply or packet, so the caller calls again with the bytes after *used. Headers
 * and reply bodies are copied into m_message and kept across calls, which lets a reply arrive in
 * pieces. Packets are not copied: they point into the caller's input. HeaderLineDone looks at each
 * header line as its LF arrives and leaves the reply flag and body length from which Cut picks the
 * next state.
 */
#include "RtspStreamCutter.h"

#include <cctype>
#include <cstring>
#include <strings.h>

// The count of empty packets and the fields of the last packet survive a reset.
void RtspStreamCutter::Reset()
{
    m_state = State::Between;
    m_message.clear();
    m_lineStart = 0;
    m_contentLength = -1;
    m_bodyLeft = 0;
    m_isReply = false;
}

void RtspStreamCutter::StartMessage()
{
    m_message.clear();
    m_lineStart = 0;
    m_contentLength = -1;
    m_bodyLeft = 0;
    m_isReply = false;
    m_state = State::Header;
}

// Called at each LF of the header; true when it ended the header.
bool RtspStreamCutter::HeaderLineDone()
{
    size_t lineEnd = m_message.size() - 1; // the LF
    size_t contentEnd = lineEnd;
    // A bare LF ends a line too. With "\r\n" alone contentEnd falls back to m_lineStart, so n is 0
    // and the header ends.
    if (contentEnd > m_lineStart && m_message[contentEnd - 1] == '\r')
        --contentEnd;
    const char *line = m_message.data() + m_lineStart;
    size_t n = contentEnd - m_lineStart;
    bool empty = n == 0;
    if (m_lineStart == 0) {
        m_isReply = n >= 5 && strncasecmp(line, "RTSP/", 5) == 0;
    } else if (n > 15 && strncasecmp(line, "Content-Length:", 15) == 0) {
        size_t k = 15;
        while (k < n && (line[k] == ' ' || line[k] == '\t'))
            ++k;
        long v = 0;
        bool digits = false;
        // The bound on v keeps a long run of digits from overflowing: v is at most 65536 before
        // the last step, so at most 655369 after it, which Cut rejects as too long.
        while (k < n && isdigit(static_cast<unsigned char>(line[k])) &&
               v <= static_cast<long>(kMessageLimit)) {
            v = v * 10 + (line[k] - '0');
            digits = true;
            ++k;
        }
        m_contentLength = digits ? v : -1;
    }
    m_lineStart = m_message.size();
    return empty;
}

RtspStreamCutter::Item RtspStreamCutter::Cut(const uint8_t *data, size_t len, size_t *used)
{
    size_t i = 0;
    while (i < len) {
        if (m_state == State::Body) {
            size_t take = len - i < m_bodyLeft ? len - i : m_bodyLeft;
            if (m_isReply)
                m_message.append(reinterpret_cast<const char *>(data + i), take);
            i += take;
            m_bodyLeft -= take;
            if (m_bodyLeft == 0) {
                m_state = State::Between;
                if (m_isReply) {
                    *used = i;
                    return Item::Reply;
                }
            }
            continue;
        }
        if (m_state == State::Between) {
            uint8_t c = data[i];
            if (c == '\r' || c == '\n' || c == 0 || c == ' ' || c == '\t') {
                ++i;
                continue;
            }
            if (c == '$') {
                // i stays on the '$', so *used leaves the partial packet with the caller.
                if (len - i < 4)
                    break;
                // The length is big-endian: bytes 01 02 give 258.
                size_t plen = static_cast<size_t>(data[i + 2]) << 8 | data[i + 3];
                if (plen == 0) {
                    ++m_emptyPackets;
                    i += 4;
                    continue;
                }
                if (len - i < 4 + plen)
                    break;
                m_channel = data[i + 1];
                m_packet = data + i + 4;
                m_packetLength = plen;
                *used = i + 4 + plen;
                return Item::Packet;
            }
            // The byte at i is not consumed here; it falls through as the first header byte.
            StartMessage();
        }
        // Header bytes.
        uint8_t c = data[i++];
        m_message.push_back(static_cast<char>(c));
        if (m_message.size() > kMessageLimit) {
            *used = i;
            return Item::TooLong;
        }
        if (c != '\n' || !HeaderLineDone())
            continue;
        // The empty line.
        if (m_contentLength > 0) {
            // Checked before any body byte is taken, for skipped requests as well: a 200-byte
            // header announcing 65400 bytes makes 65600, above 65536.
            if (m_message.size() + static_cast<size_t>(m_contentLength) > kMessageLimit) {
                *used = i;
                return Item::TooLong;
            }
            m_bodyLeft = static_cast<size_t>(m_contentLength);
            m_state = State::Body;
            continue;
        }
        m_state = State::Between;
        if (m_isReply) {
            *used = i;
            return Item::Reply;
        }
    }
    *used = i;
    return Item::NeedMore;
}
