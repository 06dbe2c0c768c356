/*
 * Turns a DESCRIBE reply into an SdpInfo. rtsp_parse_sdp takes the base address from the headers,
 * splits the body into lines and hands them to an SdpReader, which gathers the attributes of the
 * current medium in a Section. A video or audio Section reaches the result when the next "m=" line
 * or the end of the text closes it, since its attributes follow its "m=" line; application data is
 * written at once. A nonzero reason ends the reading and can leave the result partly filled. The
 * multicast check runs last, when the groups are settled.
 */
#include "rtsp_sdp.h"

#include "rtsp_base64.h"
#include "rtsp_defs.h"
#include "rtsp_payload_table.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

enum class Kind { None, Video, Audio, Application, Other };

// State of one "m=" section while its lines are read. Assigning a fresh Section() is how the
// reader empties one.
struct Section
{
    Kind kind = Kind::None;
    // Set by an "m=" line of a known kind; the take-over methods skip a section that is not open.
    bool open = false;
    bool sendonly = false;
    int payload_type = -1;
    // Stream type found through rtpmap; -1 lets TakeOverVideo fall back on the payload type.
    int rtpmap_type = -1;
    // 0 means no usable rate was given, and the payload table decides.
    int rtpmap_rate = 0;
    std::string control;
    std::string group;
    int port = 0;
};

std::string trim_base(const char *v)
{
    std::string s = v ? v : "";
    while (!s.empty() &&
           (s.back() == ' ' || s.back() == '\t' || s.back() == '/' || s.back() == '\\'))
        s.pop_back();
    return s;
}

// The number after "<word>:" in a token such as "a=rtpmap:96"; -1 when none.
int number_after_colon(const char *token)
{
    const char *c = token ? strchr(token, ':') : nullptr;
    // The digit test refuses signs and blanks, which strtol would accept.
    if (!c || c[1] < '0' || c[1] > '9')
        return -1;
    long v = strtol(c + 1, nullptr, 10);
    return v > 1000 ? -1 : static_cast<int>(v);
}

int rate_after_slash(const char *p)
{
    const char *s = p ? strchr(p, '/') : nullptr;
    // "H264/90000" gives 90000, and in "PCMU/8000/1" strtol stops at the second slash and gives
    // 8000. 0 stands for a missing or out-of-range rate.
    if (!s || s[1] < '0' || s[1] > '9')
        return 0;
    long v = strtol(s + 1, nullptr, 10);
    return v > 0 && v < 10000000 ? static_cast<int>(v) : 0;
}

bool is_multicast(const std::string &addr)
{
    in_addr a;
    if (inet_pton(AF_INET, addr.c_str(), &a) != 1)
        return false;
    // Host byte order makes the range test work on the first octet, 224 to 239. An empty or
    // non-IPv4 group has already failed in inet_pton.
    uint32_t h = ntohl(a.s_addr);
    return h >= 0xE0000000u && h <= 0xEFFFFFFFu;
}

// base64 text from p up to the first of stop (or the end), decoded when the
// text is base64.
std::vector<uint8_t> decode_set(const char *p, const char *stop)
{
    size_t n = strcspn(p, stop);
    std::vector<uint8_t> out;
    // Missing, malformed and undecodable text all yield an empty set, so callers need no error
    // path.
    if (n == 0 || !base64_check(p, n))
        return out;
    size_t len = 0;
    unsigned char *d = base64_decode(p, n, &len);
    if (d) {
        out.assign(d, d + len);
        free(d);
    }
    return out;
}

// Walks the SDP lines once, in order. It writes through m_out, which must outlive it, and serves a
// single Read because its section state is not reset between calls.
class SdpReader
{
public:
    SdpReader(int transport, SdpInfo *out) : m_transport(transport), m_out(out) {}

    int Read(const RtspMessage &sdp);

private:
    void TakeOver();
    void TakeOverAudio(Section &s);
    void TakeOverVideo(Section &s);
    int Line(const RtspMessage &sdp, int l);
    void Fmtp(const RtspMessage &sdp, int l);

    int m_transport;
    SdpInfo *m_out;
    Section m_cur;
    // Closed sections wait here between TakeOver and the method that writes them out; both are
    // empty again when TakeOver returns.
    Section m_audio;
    Section m_video;
    bool m_videoTaken = false;
    // Group from a "c=" line ahead of the first "m=" line; media without a group of their own
    // inherit it.
    std::string m_sessionGroup;
};

void SdpReader::TakeOverAudio(Section &s)
{
    if (!s.open)
        return;
    // The stream type comes from the static payload number alone: 0 is PCMU, 8 is PCMA. With
    // another number the control and rate are still stored, but the medium is not marked present.
    int type = s.payload_type == 0 ? RTSP_STREAM_PCMU : s.payload_type == 8 ? RTSP_STREAM_PCMA : -1;
    int rate = s.rtpmap_rate ? s.rtpmap_rate : payload_clock_rate(s.payload_type);
    SdpMedium &m = s.sendonly ? m_out->backchannel : m_out->audio;
    // Sections are taken over in SDP order, so audio ahead of video finds m_videoTaken still
    // false. A sendonly section is the back channel and has no say in the order.
    if (!s.sendonly && !m_videoTaken)
        m_out->audio_first = true;
    m.control = s.control;
    m.payload_type = s.payload_type;
    m.clock_rate = rate;
    if (!s.sendonly) {
        m.multicast_group = s.group.empty() ? m_sessionGroup : s.group;
        m.multicast_port = s.port;
    }
    m.present = type >= 0;
    m.stream_type = type >= 0 ? type : m.stream_type;
    s = Section();
}

void SdpReader::TakeOverVideo(Section &s)
{
    if (!s.open)
        return;
    SdpMedium &m = m_out->video;
    m.control = s.control;
    m.multicast_group = s.group.empty() ? m_sessionGroup : s.group;
    m.multicast_port = s.port;
    m.payload_type = s.payload_type;
    m.clock_rate = s.rtpmap_rate ? s.rtpmap_rate : payload_clock_rate(s.payload_type);
    // Without a recognised rtpmap name, static type 26 still means JPEG; other types leave -1,
    // though the medium counts as present.
    if (s.rtpmap_type >= 0)
        m.stream_type = s.rtpmap_type;
    else
        m.stream_type = s.payload_type == 26 ? RTSP_STREAM_JPEG : -1;
    m.present = true;
    m_videoTaken = true;
    s = Section();
}

void SdpReader::TakeOver()
{
    // At most one section is parked per call, so one of the two calls below finds nothing open.
    // Application and unknown kinds are dropped here.
    if (m_cur.kind == Kind::Audio)
        m_audio = m_cur;
    else if (m_cur.kind == Kind::Video)
        m_video = m_cur;
    m_cur = Section();
    TakeOverAudio(m_audio);
    TakeOverVideo(m_video);
}

void SdpReader::Fmtp(const RtspMessage &sdp, int l)
{
    int pt = number_after_colon(sdp.Token(l, 0));
    if (m_cur.kind != Kind::Video || pt != m_cur.payload_type)
        return;
    for (int t = 1; t < sdp.TokenCount(l); ++t) {
        // For "sprop-parameter-sets=X,Y;config=Z", X goes to sps, Y to pps and Z, still as text,
        // to config. The first "=" is the one after the name, so base64 padding does no harm.
        if (const char *p = sdp.FindInToken("sprop-parameter-sets", l, t)) {
            p = strchr(p, '=');
            if (!p)
                continue;
            ++p;
            m_out->sps = decode_set(p, ",;");
            const char *comma = p + strcspn(p, ",;");
            if (*comma == ',')
                m_out->pps = decode_set(comma + 1, ";");
            if (const char *cfg = strstr(p, ";config=")) {
                cfg += 8;
                m_out->config.assign(cfg, strcspn(cfg, ";"));
            }
            return;
        }
        struct
        {
            const char *word;
            std::vector<uint8_t> *set;
        } sets[] = {
            {"sprop-vps", &m_out->vps}, {"sprop-sps", &m_out->sps}, {"sprop-pps", &m_out->pps}};
        // Each token is searched for the three words, so the sets may share a token or be spread
        // over several. A word that is absent leaves its set as it was.
        for (auto &s : sets) {
            const char *p = sdp.FindInToken(s.word, l, t);
            if (p && (p = strchr(p, '=')) != nullptr)
                *s.set = decode_set(p + 1, ";");
        }
    }
}

int SdpReader::Line(const RtspMessage &sdp, int l)
{
    const char *first = sdp.Token(l, 0);
    if (!first)
        return 0;
    if (strncasecmp(first, "m=", 2) == 0) {
        // Must come before m_cur is refilled, or the previous medium would be lost.
        TakeOver();
        Kind k = Kind::Other;
        if (strcasecmp(first, "m=video") == 0)
            k = Kind::Video;
        else if (strcasecmp(first, "m=audio") == 0)
            k = Kind::Audio;
        else if (strcasecmp(first, "m=application") == 0)
            k = Kind::Application;
        m_cur.kind = k;
        m_cur.open = k != Kind::Other;
        // In "m=video 0 RTP/AVP 96 97" token 3 is 96; further formats are ignored. RTP payload
        // types have seven bits, hence the limit of 127.
        const char *pt = sdp.Token(l, 3);
        m_cur.payload_type = pt && *pt >= '0' && *pt <= '9' ? atoi(pt) : -1;
        if (m_cur.payload_type > 127)
            m_cur.payload_type = -1;
        // Application data bypasses TakeOver, so it goes into the result here and in the control
        // and rtpmap branches.
        if (k == Kind::Application) {
            if (m_cur.payload_type < 0)
                return RTSP_REASON_SDP_APP_PT;
            m_out->application.payload_type = m_cur.payload_type;
            m_out->application_seen = true;
        }
        if (m_transport == RTSP_TRANSPORT_MULTICAST) {
            const char *port = sdp.Token(l, 1);
            m_cur.port = port ? atoi(port) & 0xFFFF : 0;
            if (k == Kind::Application)
                m_out->application.multicast_port = m_cur.port;
        }
        return 0;
    }
    if (strcasecmp(first, "a=sendonly") == 0) {
        if (m_cur.kind == Kind::Audio)
            m_cur.sendonly = true;
        return 0;
    }
    if (strcasecmp(first, "c=IN") == 0) {
        const char *ip = sdp.Token(l, 1);
        const char *addr = sdp.Token(l, 2);
        if (m_transport != RTSP_TRANSPORT_MULTICAST || !ip || !addr ||
            strncasecmp(ip, "IP4", 3) != 0)
            return 0;
        // Cuts a "/ttl" suffix, which inet_pton would refuse in the later group check.
        std::string g(addr, strcspn(addr, "/"));
        if (m_cur.kind == Kind::None)
            m_sessionGroup = g;
        else
            m_cur.group = g;
        return 0;
    }
    if (strncasecmp(first, "a=control", 9) == 0) {
        // The first colon ends the attribute name, so an absolute URL with colons of its own is
        // kept whole.
        const char *c = strchr(first, ':');
        std::string value = c ? c + 1 : "";
        if (m_cur.kind == Kind::Video || m_cur.kind == Kind::Audio)
            m_cur.control = value;
        else if (m_cur.kind == Kind::Application)
            m_out->application.control = value;
        return 0;
    }
    if (strncasecmp(first, "a=fmtp", 6) == 0) {
        Fmtp(sdp, l);
        return 0;
    }
    if (strcmp(first, "a=x-dimensions:") == 0) {
        const char *w = sdp.Token(l, 1);
        const char *h = sdp.Token(l, 2);
        m_out->width = w ? atoi(w) : 0;
        m_out->height = h ? atoi(h) : 0;
        return 0;
    }
    if (strcmp(first, "a=x-framerate:") == 0) {
        const char *f = sdp.Token(l, 1);
        m_out->framerate = f ? atoi(f) : 0;
        return 0;
    }
    if (strncasecmp(first, "a=rtpmap", 8) == 0) {
        int pt = number_after_colon(first);
        const char *name = sdp.Token(l, 1);
        // Tied to the payload type of the "m=" line, so an rtpmap for a second format cannot
        // overwrite the chosen one.
        if (pt < 0 || !name || pt != m_cur.payload_type)
            return 0;
        if (m_cur.kind == Kind::Video) {
            static const struct
            {
                const char *name;
                int type;
            } kVideo[] = {{"H264", RTSP_STREAM_H264},
                          {"H265", RTSP_STREAM_H265},
                          {"JPEG", RTSP_STREAM_JPEG},
                          {"KuvoComb", RTSP_STREAM_KUVOCOMB}};
            for (const auto &v : kVideo) {
                // The rate is read from the match onward; the first name in the table that matches
                // wins.
                if (sdp.FindInToken(v.name, l, 1)) {
                    m_cur.rtpmap_type = v.type;
                    m_cur.rtpmap_rate = rate_after_slash(sdp.FindInToken(v.name, l, 1));
                    break;
                }
            }
        } else if (m_cur.kind == Kind::Application) {
            const char *meta = sdp.FindInToken("vnd.onvif.metadata", l, 1);
            if (meta) {
                int rate = rate_after_slash(meta);
                if (rate == 0)
                    return RTSP_REASON_SDP_META_RATE;
                m_out->application.stream_type = RTSP_STREAM_APPLICATION;
                m_out->application.clock_rate = rate;
                m_out->application.present = true;
            }
        } else if (m_cur.kind == Kind::Audio) {
            // Sets the rate only; TakeOverAudio picks the stream type by payload number.
            if (sdp.FindInToken("PCMU", l, 1) || sdp.FindInToken("PCMA", l, 1))
                m_cur.rtpmap_rate = rate_after_slash(name);
        }
        return 0;
    }
    return 0;
}

int SdpReader::Read(const RtspMessage &sdp)
{
    for (int l = 0; l < sdp.LineCount(); ++l) {
        int r = Line(sdp, l);
        if (r)
            return r;
    }
    // No "m=" line follows the last section, so it is closed here.
    TakeOver();
    return 0;
}

} // namespace

int rtsp_parse_sdp(const RtspMessage &reply, int transport, unsigned wanted, SdpInfo *out)
{
    *out = SdpInfo();
    for (int l = 0; l < reply.LineCount(); ++l) {
        if (!reply.FindInToken("Content-Base:", l, 0))
            continue;
        std::string base = trim_base(reply.Token(l, 1));
        // The last usable header wins; a base trimmed to under two characters is ignored.
        if (base.size() >= 2)
            out->content_base = base;
    }
    if (!reply.HasBody())
        return RTSP_REASON_SDP_BODY;
    RtspMessageList body =
        rtsp_split_stream(reply.Body(), static_cast<size_t>(reply.BodyLength()), 1);
    if (body.empty())
        return RTSP_REASON_SDP_LINES;
    const RtspMessage &sdp = *body.front();
    if (sdp.TokenEquals("v=0", 0, 0, 0) != 0)
        return RTSP_REASON_SDP_BODY;
    SdpReader reader(transport, out);
    int r = reader.Read(sdp);
    if (r)
        return r;
    // audio_first may have been set by audio of an unsupported type, which does not count.
    if (!out->audio.present)
        out->audio_first = false;
    if (transport == RTSP_TRANSPORT_MULTICAST) {
        // Only the media that will be set up need a group.
        if ((wanted & SDP_WANT_AUDIO) && out->audio.present &&
            !is_multicast(out->audio.multicast_group))
            return RTSP_REASON_MULTICAST;
        if ((wanted & SDP_WANT_VIDEO) && out->video.present &&
            !is_multicast(out->video.multicast_group))
            return RTSP_REASON_MULTICAST;
    }
    return 0;
}
