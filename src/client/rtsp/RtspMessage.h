#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// One tokenised RTSP message (or an SDP body, or an interleaved packet carried
// as a message). Tokens are zero-terminated in place inside the owned text.
// Lines and tokens are as many as the message has.
class RtspMessage
{
public:
    struct Span
    {
        size_t offset;
        size_t length;
    };

    RtspMessage() = default;

    // Token access; null or -1 when line or token does not exist.
    const char *Token(int line, int token) const;
    size_t TokenLength(int line, int token) const;
    // 0 when equal, case-insensitive; n <= 0 wants the same length, else the
    // first min(n, strlen(word)) characters are compared. -1 otherwise.
    int TokenEquals(const char *word, int line, int token, int n) const;
    // First case-insensitive occurrence of word inside the token, or null.
    const char *FindInToken(const char *word, int line, int token) const;
    // The number behind the last "CSeq:" line (from line 1 on), -1 when none.
    int CSeq() const;
    // The second token's number when line 0 starts with "RTSP/1.0", else -1.
    int StatusCode() const;

    bool HasBody() const { return m_hasBody; }
    bool IsPacket() const { return m_packet; }
    int Channel() const { return m_channel; }
    int LineCount() const { return static_cast<int>(m_lines.size()); }
    int TokenCount(int line) const;

    const char *Text() const { return m_text.data(); }
    size_t TextLength() const { return m_textLength; }
    const char *Body() const { return m_bodyLength >= 0 ? m_text.data() + m_bodyOffset : nullptr; }
    long BodyLength() const { return m_bodyLength; }

    // Building (rtsp_split_stream).
    void SetText(const char *data, size_t len);
    void AddToken(size_t offset, size_t length);
    void EndLine();
    void SetHasBody() { m_hasBody = true; }
    void SetBody(size_t offset, size_t length);
    void SetPacket(int channel, const unsigned char *data, size_t len);
    // Zero-terminates every token in place.
    void Terminate();

private:
    const Span *Find(int line, int token) const;

    std::string m_text;
    size_t m_textLength = 0;
    std::vector<std::vector<Span>> m_lines;
    std::vector<Span> m_current;
    size_t m_bodyOffset = 0;
    long m_bodyLength = -1;
    bool m_hasBody = false;
    bool m_packet = false;
    int m_channel = -1;
};

using RtspMessageList = std::vector<std::unique_ptr<RtspMessage>>;

// Cuts text into messages of lines of tokens. pure = 1 for a plain text (an
// SDP body), 0 for RTSP messages, whose body follows the empty line when the
// header had "Content-Length:". Never reads beyond len.
RtspMessageList rtsp_split_stream(const char *text, size_t len, int pure);
