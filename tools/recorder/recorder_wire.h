#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QVector>

#include <cstdint>
#include <optional>

// The stream protocol as the stand-in writes and reads it: "MKLF" messages,
// "SKLF" packets and the 36-byte frame header, each field put and taken byte
// by byte in little-endian order. It shares no code with the client, so a
// wrong field order or byte order on either side shows against the other.
namespace recorder_wire {

constexpr uint32_t kMessageStart = 0x464C4B4Du; // bytes "MKLF"
constexpr uint32_t kPacketStart = 0x464C4B53u;  // bytes "SKLF"
constexpr uint32_t kFrameStart = 0xAB010000u;   // bytes 00 00 01 AB
constexpr int kMessageHeaderSize = 8;
constexpr uint32_t kMessageMaxLength = 32768; // text bytes plus the NUL
constexpr int kPacketHeaderSize = 22;
constexpr int kFrameHeaderSize = 36;

enum command : int {
    cmd_login = 0,
    cmd_heartbeat = 2,
    cmd_playback = 3,
    cmd_stop = 4,
    cmd_set_streams = 5,
    cmd_seek = 6,
    cmd_step = 7,
    cmd_pause = 8,
    cmd_speed = 9,
    cmd_direction = 10,
    cmd_progress = 11,
};

enum stream : unsigned {
    stream_main = 0,
    stream_sub = 1,
    stream_audio = 2,
    stream_smart = 3,
};
constexpr unsigned kStreamCount = 4;
// Bit 31 of a stream mask: the user may not play the channel.
constexpr uint32_t kMaskNoPlayRight = 0x80000000u;

enum frame_type : uint32_t {
    frame_i = 1,
    frame_audio = 8,
    frame_p = 9,
    frame_smart_rule = 27,
};
// 1, 18 and 24 are key frames.
bool is_key_frame(uint32_t type);

constexpr uint8_t kCodecSmartJson = 1;
constexpr uint8_t kAudioAlaw = 1;
constexpr uint8_t kAudioUlaw = 2;

void put_u16(char *p, uint16_t v);
void put_u32(char *p, uint32_t v);
uint16_t get_u16(const char *p);
uint32_t get_u32(const char *p);

// Start code, length (text bytes + 1), the text and its NUL.
QByteArray message(const QByteArray &text);

enum class read_status {
    incomplete, // wait for more bytes
    done,
    bad_header, // not "MKLF", or a length of 0 or above the limit
};
// The message at the front of in: its length in used and its text up to the
// first NUL (or the whole text when the NUL is missing).
read_status read_message(const QByteArray &in, int *used, QByteArray *text);

// A reply: "Command", "Result" and "Data", with "MessageId" only when one is
// given to echo. Compact text, keys in Qt's sorted order.
QByteArray reply_text(int command, int result, const QJsonObject &data,
                      std::optional<int> message_id = std::nullopt);
// The login reply adds the top-level "UserToken".
QByteArray login_reply_text(int result, uint32_t token,
                            std::optional<int> message_id = std::nullopt);

// One entry of a request's "StreamConfig".
struct stream_entry
{
    int channel = -1; // 0-based; -1 when absent
    uint32_t mask = 0;
    uint32_t serial = 0;
    QString ipv4;
    uint16_t port = 0;
};
QVector<stream_entry> read_stream_config(const QJsonArray &config);

struct packet_header
{
    uint32_t user_token = 0;
    uint16_t sequence = 0;
    uint16_t payload_length = 0;
    unsigned channel = 0; // nine bits on the wire
    unsigned stream = 0;  // five bits
    bool first = false;
    bool last = false;
    uint16_t stream_serial = 0;
};
// Bits 0-8 channel, 9-13 stream, 14 first fragment, 15 last fragment.
uint16_t stream_flags(unsigned channel, unsigned stream, bool first, bool last);
QByteArray write_packet_header(const packet_header &h);
// The header and its payload; payload_length is taken from the payload.
QByteArray packet(packet_header h, const char *payload, int length);
// False when fewer than 22 bytes or another start code.
bool read_packet_header(const char *data, int size, packet_header *out);

struct frame_header
{
    uint32_t start_code = kFrameStart;
    uint32_t frame_type = 0;
    uint32_t frame_no = 0;
    uint32_t time_sec = 0;
    uint32_t time_usec = 0;
    uint32_t frame_len = 0; // payload bytes after the header
    // Bytes 24-27 say one of three things, by the frame's kind: a picture's
    // width and height, a sound block's format, kHz, bits and channels, or an
    // analytics frame's item count. Written by `kind`; read into all three.
    enum kind_of { picture, sound, items } kind = picture;
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t audio_format = 0;
    uint8_t sample_rate = 0;
    uint8_t bitwidth = 0;
    uint8_t channels = 0;
    uint32_t item_count = 0;
    uint8_t codec_id = 0;
    bool logo = false; // logo mark 24, 71, 57
    uint32_t timestamp = 0;
};
QByteArray write_frame_header(const frame_header &h);
// False when fewer than 36 bytes; any start code is read.
bool read_frame_header(const char *data, int size, frame_header *out);

} // namespace recorder_wire
