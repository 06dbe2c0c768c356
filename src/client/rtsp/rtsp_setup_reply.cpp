/*
 * Reads the Session and Transport headers of a SETUP reply into a SetupReply, then checks them
 * against the request. Fields that no header fills keep -1 or an empty string, and the checks at
 * the end rely on that to detect missing values.
 */
#include "rtsp_setup_reply.h"

#include "rtsp_defs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

// "%d-%d", or "%d" with the pair = first + 1.
void read_pair(const char *p, int *first, int *second)
{
    char *end = nullptr;
    long a = strtol(p, &end, 10);
    // Without a number in 0..65535 both outputs keep their old values. "5000-5001" gives that
    // pair, "5000" gives 5000 and 5001, and an unusable second number leaves first + 1.
    if (end == p || a < 0 || a > 65535)
        return;
    *first = static_cast<int>(a);
    *second = *first + 1;
    if (*end == '-') {
        const char *q = end + 1;
        long b = strtol(q, &end, 10);
        if (end != q && b >= 0 && b <= 65535)
            *second = static_cast<int>(b);
    }
}

int read_timeout(const char *p)
{
    // Skips the 8 characters of "timeout=". Negative values become 0 and large ones are capped at
    // the int maximum.
    long v = strtol(p + 8, nullptr, 10);
    return v < 0 ? 0 : v > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(v);
}

} // namespace

int rtsp_parse_setup_reply(const RtspMessage &m, const SetupRequestState &req, SetupReply *out)
{
    *out = SetupReply();
    bool tcp = rtsp_transport_is_tcp(req.transport);
    for (int l = 0; l < m.LineCount(); ++l) {
        if (m.TokenEquals("Session:", l, 0, 0) == 0) {
            const char *id = m.Token(l, 1);
            if (!id)
                continue;
            const char *semi = strchr(id, ';');
            out->session.assign(id, semi ? static_cast<size_t>(semi - id) : strlen(id));
            if (semi) {
                if (const char *t = m.FindInToken("timeout=", l, 1))
                    out->timeout = read_timeout(t);
            }
            // Covers "id; timeout=60", where the blank puts the timeout in a later token;
            // "id;timeout=60" was handled above.
            for (int t = 2; out->timeout < 0 && t < m.TokenCount(l); ++t) {
                if (const char *p = m.FindInToken("timeout=", l, t))
                    out->timeout = read_timeout(p);
            }
        } else if (m.TokenEquals("Transport:", l, 0, 0) == 0) {
            for (int t = 1; t < m.TokenCount(l); ++t) {
                if (tcp) {
                    if (const char *p = m.FindInToken("interleaved=", l, t))
                        read_pair(p + 12, &out->first, &out->second);
                } else {
                    if (const char *p = m.FindInToken("client_port=", l, t))
                        read_pair(p + 12, &out->first, &out->second);
                    int unused = 0;
                    if (const char *p = m.FindInToken("server_port=", l, t))
                        read_pair(p + 12, &out->server_port, &unused);
                }
            }
        }
    }
    if (req.first_setup) {
        if (out->session.empty())
            return RTSP_REASON_SESSION;
        // With no stored id, whatever id the server gives is accepted.
        if (!req.stored_session.empty() && req.stored_session != out->session)
            return RTSP_REASON_SESSION;
    }
    // The pair must start even and be consecutive: 5000-5001 passes, 5001-5002 does not, and a
    // missing pair fails on -1.
    if (out->first < 0 || (out->first & 1) || out->second != out->first + 1)
        return RTSP_REASON_TRANSPORT;
    // Only unicast UDP must echo the requested port; TCP channels and multicast ports may differ
    // from it.
    if (!tcp && req.transport != RTSP_TRANSPORT_MULTICAST && out->first != req.port)
        return RTSP_REASON_TRANSPORT;
    return 0;
}
