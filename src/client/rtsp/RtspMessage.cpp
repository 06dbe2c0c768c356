/*
 * Cuts received text into messages and answers questions about their lines and tokens.
 * rtsp_split_stream finds the tokens and records them as offsets from the message's start, then
 * copies the text in and has Terminate put a zero behind each token. The lookups work on that
 * copy, so the pointers they return belong to the message. Lines without tokens are not stored, so
 * line numbers count only those with content.
 */
#include "RtspMessage.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <strings.h>

const RtspMessage::Span *RtspMessage::Find(int line, int token) const
{
    if (line < 0 || token < 0 || line >= static_cast<int>(m_lines.size()))
        return nullptr;
    const auto &l = m_lines[static_cast<size_t>(line)];
    if (token >= static_cast<int>(l.size()))
        return nullptr;
    return &l[static_cast<size_t>(token)];
}

const char *RtspMessage::Token(int line, int token) const
{
    const Span *s = Find(line, token);
    return s ? m_text.data() + s->offset : nullptr;
}

size_t RtspMessage::TokenLength(int line, int token) const
{
    const Span *s = Find(line, token);
    return s ? s->length : 0;
}

int RtspMessage::TokenCount(int line) const
{
    if (line < 0 || line >= static_cast<int>(m_lines.size()))
        return 0;
    return static_cast<int>(m_lines[static_cast<size_t>(line)].size());
}

// Returns 0 on a match and -1 otherwise, ignoring case. With n <= 0 the whole token must match;
// with a positive n only the first n characters count, or the word's length if that is shorter.
// With n 4, "RTSP/1.0" matches a token "RTSP/2.0".
int RtspMessage::TokenEquals(const char *word, int line, int token, int n) const
{
    const Span *s = Find(line, token);
    if (!s || !word)
        return -1;
    size_t wl = strlen(word);
    const char *t = m_text.data() + s->offset;
    if (n <= 0) {
        if (wl != s->length)
            return -1;
        return strncasecmp(t, word, wl) == 0 ? 0 : -1;
    }
    size_t cmp = static_cast<size_t>(n) < wl ? static_cast<size_t>(n) : wl;
    if (cmp > s->length)
        return -1;
    return strncasecmp(t, word, cmp) == 0 ? 0 : -1;
}

const char *RtspMessage::FindInToken(const char *word, int line, int token) const
{
    const Span *s = Find(line, token);
    if (!s || !word || !*word)
        return nullptr;
    size_t wl = strlen(word);
    const char *t = m_text.data() + s->offset;
    // The bound keeps the match inside the token, so it cannot run on into the text behind it.
    for (size_t i = 0; i + wl <= s->length; ++i) {
        if (strncasecmp(t + i, word, wl) == 0)
            return t + i;
    }
    return nullptr;
}

int RtspMessage::CSeq() const
{
    int result = -1;
    for (int l = 1; l < LineCount(); ++l) {
        if (TokenEquals("CSeq:", l, 0, 0) == 0) {
            const char *v = Token(l, 1);
            result = v ? atoi(v) : -1;
        }
    }
    return result;
}

int RtspMessage::StatusCode() const
{
    if (m_packet || TokenEquals("RTSP/1.0", 0, 0, 0) != 0)
        return -1;
    const char *v = Token(0, 1);
    // The digit check keeps atoi from turning a word into status 0.
    if (!v || !isdigit(static_cast<unsigned char>(*v)))
        return -1;
    return atoi(v);
}

void RtspMessage::SetText(const char *data, size_t len)
{
    m_text.assign(data, len);
    m_textLength = len;
}

void RtspMessage::AddToken(size_t offset, size_t length)
{
    m_current.push_back(Span{offset, length});
}

void RtspMessage::EndLine()
{
    if (!m_current.empty())
        m_lines.push_back(std::move(m_current));
    // A moved-from vector has no promised content, so it is cleared before the next line uses it.
    m_current.clear();
}

void RtspMessage::SetBody(size_t offset, size_t length)
{
    m_bodyOffset = offset;
    m_bodyLength = static_cast<long>(length);
}

void RtspMessage::SetPacket(int channel, const unsigned char *data, size_t len)
{
    m_packet = true;
    m_channel = channel;
    SetText(reinterpret_cast<const char *>(data), len);
}

// Overwrites the separator behind each token, a blank or a line end. m_textLength keeps the length
// without the spare zero.
void RtspMessage::Terminate()
{
    EndLine();
    // One spare zero so a token that ends the text is terminated too, and the
    // body stays a zero-terminated string.
    m_text.push_back('\0');
    for (const auto &l : m_lines) {
        for (const Span &s : l)
            m_text[s.offset + s.length] = '\0';
    }
}

namespace {

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

// A token that begins "Content-Length:" (or is a prefix of it) announces a body.
bool announces_body(const char *t, size_t n)
{
    static const char kWord[] = "Content-Length:";
    return n > 0 && n <= sizeof kWord - 1 && strncasecmp(t, kWord, n) == 0;
}

} // namespace

// Splits a buffer into messages at empty lines. "RTSP/1.0 200 OK", "CSeq: 2" and an empty line
// give one message with lines of three and two tokens, for which StatusCode returns 200 and CSeq
// returns 2. A nonzero pure turns off the search for a body, so whatever follows the empty line is
// read as further messages.
RtspMessageList rtsp_split_stream(const char *text, size_t len, int pure)
{
    RtspMessageList result;
    size_t i = 0;
    while (i < len) {
        // Leading blanks, line ends and zero bytes before a message are skipped.
        while (i < len && (is_blank(text[i]) || text[i] == '\r' || text[i] == '\n' || text[i] == 0))
            ++i;
        if (i >= len)
            break;
        size_t start = i;
        auto msg = std::make_unique<RtspMessage>();
        bool quoted = false;
        bool hasBody = false;
        // SIZE_MAX stands for no open token.
        size_t tokStart = SIZE_MAX;
        bool lineHasContent = false;
        bool closed = false;
        size_t end = len;
        auto endToken = [&](size_t at) {
            if (tokStart != SIZE_MAX && at > tokStart) {
                msg->AddToken(tokStart - start, at - tokStart);
                // announces_body also accepts shorter prefixes; the length of 15 admits only the
                // full word with its colon.
                if (!pure && announces_body(text + tokStart, at - tokStart) && at - tokStart == 15)
                    hasBody = true;
            }
            tokStart = SIZE_MAX;
        };
        for (; i < len; ++i) {
            char c = text[i];
            if (c == '"')
                quoted = !quoted;
            if (c == '\n') {
                // The token ends before the carriage return of a CRLF pair.
                size_t at = (i > start && text[i - 1] == '\r') ? i - 1 : i;
                if (tokStart != SIZE_MAX && at < tokStart)
                    at = tokStart;
                endToken(at);
                // An unclosed quote affects only its own line.
                quoted = false;
                // A line of nothing but blanks counts as empty too.
                if (!lineHasContent) {
                    // The empty line closes the message.
                    end = i + 1;
                    closed = true;
                    ++i;
                    break;
                }
                msg->EndLine();
                lineHasContent = false;
                continue;
            }
            if (c == '\r')
                continue;
            // Blanks inside quotes do not split, so realm="a b" stays one token.
            if (!quoted && (is_blank(c) || c == 0)) {
                endToken(i);
                continue;
            }
            if (tokStart == SIZE_MAX)
                tokStart = i;
            lineHasContent = true;
        }
        // Text that runs out before an empty line still becomes a message, and its last token is
        // closed here.
        if (!closed) {
            endToken(len);
            end = len;
        }
        msg->SetText(text + start, end - start);
        if (hasBody) {
            msg->SetHasBody();
            // The body is everything behind the empty line.
            msg->SetText(text + start, len - start);
            msg->SetBody(end - start, len - end);
            // The body has used up the input, so a message with one is the last in the list.
            i = len;
        }
        // Comes after the last SetText, which would replace the text and lose the zeros.
        msg->Terminate();
        result.push_back(std::move(msg));
    }
    return result;
}
