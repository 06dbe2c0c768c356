#pragma once

// Test-side tools: Annex B clips cut into access units, a bit writer for
// crafted parameter sets, and a small RTP packetiser (RFC 6184 single NAL
// unit, FU-A, STAP-A; RFC 7798 single, FU, AP) independent of the library.

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

struct Nal
{
    Bytes data; // NAL unit without start code
    int type(bool h265) const
    {
        return data.empty() ? -1 : h265 ? (data[0] >> 1) & 0x3f : data[0] & 0x1f;
    }
};

struct AccessUnit
{
    std::vector<Nal> nals;
    Bytes annexB() const; // every unit behind 00 00 00 01
};

std::string media_dir();
Bytes read_file(const std::string &path);
std::vector<Nal> split_annex_b(const Bytes &stream);
// Access units begin at each access unit delimiter (the clips carry them).
std::vector<AccessUnit> split_access_units(const Bytes &stream, bool h265);
std::vector<AccessUnit> load_clip(const std::string &name, bool h265);

class BitWriter
{
public:
    void bits(uint64_t v, int n);
    void ue(uint64_t v);
    void se(int64_t v);
    void trailing(); // rbsp_stop_one_bit and alignment
    const Bytes &rbsp() const { return m_out; }

private:
    Bytes m_out;
    int m_bit = 0;
};

// RBSP to NAL payload: 0x03 after two zero bytes in front of 00..03.
Bytes escape(const Bytes &rbsp);

enum class Pack { Single, FuA, StapA };

struct RtpOptions
{
    uint8_t pt = 96;
    uint32_t ssrc = 0x11223344;
    int mtu = 1200; // payload bytes
    int csrc = 0;
    int padding = 0;
    bool replayExt = false; // 0xABAC with NTP time from the timestamp
};

struct RtpPacket
{
    Bytes data;
    uint32_t ts;
    int au; // index of the source access unit
};

class Packetiser
{
public:
    Packetiser(bool h265, Pack pack, RtpOptions opt, uint16_t firstSeq)
        : m_h265(h265), m_pack(pack), m_opt(opt), m_seq(firstSeq)
    {}
    void add(const AccessUnit &au, uint32_t ts, int index);
    // One NAL unit cut into fragments of at most `first` and then mtu bytes.
    void addFragmented(const Nal &nal, uint32_t ts, int index, int first, bool marker);
    void addPayload(const Bytes &payload, bool marker, uint32_t ts, int index);
    std::vector<RtpPacket> packets;

private:
    void fragments(const Nal &nal, bool marker, uint32_t ts, int index, int first);
    bool m_h265;
    Pack m_pack;
    RtpOptions m_opt;
    uint16_t m_seq;
};

std::vector<RtpPacket> packetise(const std::vector<AccessUnit> &aus, bool h265, Pack pack,
                                 RtpOptions opt = {}, uint16_t firstSeq = 1000,
                                 uint32_t firstTs = 90000);

// Sink that keeps copies of what a session reports.
struct Frame
{
    int eventClass, code, flags, frameType;
    Bytes data; // header included
};
struct SinkLog
{
    std::vector<Frame> frames;
    static int sink(void *owner, int event_class, int code, int flags, int frame_type,
                    uint8_t *data, int length, void *user);
};
