#include "rtp_url.h"

#include <cstring>

namespace {

constexpr size_t kMaxHost = 255;

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// Decimal digits at p (an optional '-' first when signed); the number stays
// below 10^9 so it never overflows. Returns the characters read, 0 for none.
size_t read_int(const char *p, const char *end, bool allowSign, int *value)
{
    // When no digit is found *value stays untouched, so callers preset it or test for a return of
    // 0. A lone '-' counts as no number.
    const char *q = p;
    bool neg = false;
    if (allowSign && q < end && *q == '-') {
        neg = true;
        ++q;
    }
    const char *digits = q;
    long long v = 0;
    while (q < end && is_digit(*q)) {
        // Below 10^8 one more digit still fits in nine digits; from there on the value sticks at
        // 999999999. "1234567890" reaches 123456789 after nine digits and the tenth turns it into
        // 999999999.
        if (v < 100000000)
            v = v * 10 + (*q - '0');
        else
            v = 999999999;
        ++q;
    }
    if (q == digits)
        return 0;
    *value = static_cast<int>(neg ? -v : v);
    return static_cast<size_t>(q - p);
}

bool read_port(const char *p, const char *end, int *port)
{
    int v = 0;
    size_t n = read_int(p, end, false, &v);
    // A number too long for an int arrives here as 999999999, so this one test refuses it as well.
    if (n == 0 || v > 65535)
        return false;
    *port = v;
    return true;
}

// The option text after "name=" up to the next '&', or null.
const char *find_option(const char *opts, const char *end, const char *name, const char **valueEnd)
{
    size_t len = strlen(name);
    for (const char *p = opts; p + len <= end; ++p) {
        if (memcmp(p, name, len) != 0)
            continue;
        const char *v = p + len;
        const char *e = v;
        while (e < end && *e != '&')
            ++e;
        *valueEnd = e;
        // An option with an empty value returns a pointer equal to *valueEnd, not null, so callers
        // that need text also test v < e.
        return v;
    }
    return nullptr;
}

int hex_value(char c)
{
    if (is_digit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Up to count items separated by ',', each handed to read; returns the items.
template <typename Read>
int read_list(const char *v, const char *e, int count, Read read)
{
    // Items keep their position: "96,,8" hands over "96", "" and "8" as items 0, 1 and 2. A
    // trailing comma adds no item, and items past count are ignored.
    int i = 0;
    while (i < count && v < e) {
        const char *itemEnd = v;
        while (itemEnd < e && *itemEnd != ',')
            ++itemEnd;
        read(i, v, itemEnd);
        ++i;
        v = itemEnd < e ? itemEnd + 1 : e;
    }
    return i;
}

// Reads "a-b" items into pairs, with -1 for a half that is missing: "5000-5001" gives {5000,
// 5001}, "5000" gives {5000, -1}. Each half may carry its own sign, so "-1--1" gives {-1, -1}; the
// '-' right after the first number is the separator.
void read_pairs(const char *v, const char *e, int count, int (*pairs)[2])
{
    read_list(v, e, count, [&](int i, const char *p, const char *q) {
        int a = -1, b = -1;
        size_t n = read_int(p, q, true, &a);
        if (n == 0)
            a = -1;
        if (p + n < q && p[n] == '-') {
            if (read_int(p + n + 1, q, true, &b) == 0)
                b = -1;
        }
        pairs[i][0] = a;
        pairs[i][1] = b;
    });
}

bool assign_host(std::string *to, const char *p, const char *q)
{
    // An empty host is accepted and leaves *to as it was, which is what allows an address such as
    // ":6000" after the '@'.
    if (static_cast<size_t>(q - p) > kMaxHost)
        return false;
    if (q > p)
        to->assign(p, q);
    return true;
}

void read_options(const char *o, const char *end, RtpUrlOptions *out)
{
    const char *e = nullptr;
    const char *v;
    struct
    {
        const char *name;
        int *value;
    } const plain[] = {{"dir=", &out->dir}, {"ptype=", &out->ptype}, {"rtcp=", &out->rtcp}};
    for (const auto &opt : plain) {
        // A value that doesn't start with a digit is passed over, so the field keeps its default.
        if ((v = find_option(o, end, opt.name, &e)) && v < e && is_digit(*v))
            read_int(v, e, false, opt.value);
    }
    if ((v = find_option(o, end, "passivemode=", &e)) && v < e && is_digit(*v)) {
        out->passive_mode_given = true;
        read_int(v, e, false, &out->passive_mode);
    }
    // This must come before the per-stream options below, because the number of items read here
    // limits how many of theirs are used.
    if ((v = find_option(o, end, "streamtype=", &e))) {
        out->stream_count =
            read_list(v, e, kRtpMaxStreams, [&](int i, const char *p, const char *q) {
                int t = -1;
                if (read_int(p, q, false, &t) == 0)
                    t = -1;
                out->stream_type[i] = t;
            });
    }
    // Without stream types the address still describes one stream, so the first item of each list
    // is read.
    int streams = out->stream_count > 0 ? out->stream_count : 1;
    if ((v = find_option(o, end, "payloadtype=", &e))) {
        read_list(v, e, streams, [&](int i, const char *p, const char *q) {
            int t = -1;
            if (read_int(p, q, false, &t) == 0)
                t = -1;
            out->payload_type[i] = t;
        });
    }
    if ((v = find_option(o, end, "ssrc=", &e)) && v < e &&
        (is_digit(*v) || (*v >= 'a' && *v <= 'f'))) {
        read_list(v, e, streams, [&](int i, const char *p, const char *q) {
            uint32_t s = 0;
            int digits = 0;
            // Stopping at eight digits keeps the shift from pushing bits out of the 32-bit value.
            // "1a2b" gives 0x1a2b; an item without hex digits leaves ssrc_given false, so a given
            // 0 can be told from none.
            for (; p < q && digits < 8 && hex_value(*p) >= 0; ++p, ++digits)
                s = (s << 4) | static_cast<uint32_t>(hex_value(*p));
            if (digits > 0) {
                out->ssrc[i] = s;
                out->ssrc_given[i] = true;
            }
        });
    }
    if ((v = find_option(o, end, "lport=", &e)))
        read_pairs(v, e, streams, out->lport);
    if ((v = find_option(o, end, "rport=", &e)))
        read_pairs(v, e, streams, out->rport);
    if ((v = find_option(o, end, "sock_fds=", &e))) {
        read_pairs(v, e, streams, out->sock_fds);
        // The presence of the option sets this, even when its list is empty or holds only -1.
        out->sockets_given = true;
    }
}

} // namespace

int parse_rtp_url(const char *url, RtpUrlOptions *out)
{
    if (!url || !out)
        return -1;
    *out = RtpUrlOptions();
    const char *s = strstr(url, "rtp://");
    if (!s)
        s = strstr(url, "RTP://");
    if (!s)
        return -1;
    s += 6;
    const char *end = s + strlen(s);
    const char *q = strchr(s, '?');
    const char *at = strchr(s, '@');
    // The address part must end before the options start, so an '@' inside the options also fails
    // the parse.
    if (at && q && q < at)
        return -1;
    // The colon searches below stop here, so a ':' in the options is never taken for a port
    // separator.
    const char *addrEnd = q ? q : end;
    if (!at) {
        const char *colon = static_cast<const char *>(memchr(s, ':', addrEnd - s));
        if (!colon)
            return -1;
        if (colon + 1 < addrEnd && !read_port(colon + 1, addrEnd, &out->remote_port))
            return -1;
        if (!assign_host(&out->remote_host, s, colon))
            return -1;
    } else {
        const char *colon = static_cast<const char *>(memchr(s, ':', at - s));
        if (colon) {
            if (colon + 1 < at && !read_port(colon + 1, at, &out->remote_port))
                return -1;
            if (!assign_host(&out->remote_host, s, colon))
                return -1;
        }
        const char *b = at + 1;
        const char *bcolon = static_cast<const char *>(memchr(b, ':', addrEnd - b));
        if (bcolon) {
            // Text after the colon that doesn't start with a digit leaves bind_port at -1 instead
            // of failing.
            if (bcolon + 1 < addrEnd && is_digit(bcolon[1]) &&
                !read_port(bcolon + 1, addrEnd, &out->bind_port))
                return -1;
            if (!assign_host(&out->bind_address, b, bcolon))
                return -1;
        }
    }
    if (q)
        read_options(q + 1, end, out);
    return 0;
}
