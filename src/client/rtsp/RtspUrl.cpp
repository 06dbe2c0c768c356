/*
 * Splits an address into separately owned strings, and builds the form of it that requests carry.
 * parse_rtsp_url narrows the text step by step: scheme, start of the path, user part, then host
 * and port from what is left before the path. A failed parse clears every field, so the caller has
 * nothing to free. rtsp_request_url does not use the parser but follows the same rule of the last
 * '@' before the path.
 */
#include "RtspUrl.h"

#include "rtsp_string.h"

#include <cstdlib>
#include <cstring>

static char *copy_range(const char *b, const char *e)
{
    // An empty range becomes null, which is how the parser notices a missing scheme or host.
    if (e <= b)
        return nullptr;
    return rtsp_strdup(b, static_cast<int>(e - b));
}

static const char *find_in(const char *b, const char *e, char c)
{
    for (; b < e; ++b) {
        if (*b == c)
            return b;
    }
    return nullptr;
}

void rtsp_url_clear(RtspUrl *url)
{
    char **fields[] = {&url->scheme, &url->user, &url->password,
                       &url->host,   &url->port, &url->path};
    for (char **f : fields) {
        rtsp_free(*f);
        *f = nullptr;
    }
}

int parse_rtsp_url(const char *url, RtspUrl *out)
{
    // The old strings are freed first, so the fields must be null or owned on entry, not
    // uninitialised.
    rtsp_url_clear(out);
    if (!url)
        return -1;
    const char *sep = strstr(url, "://");
    if (!sep)
        return -1;
    out->scheme = copy_range(url, sep);
    const char *p = sep + 3;
    const char *pathStart = strchr(p, '/');
    if (!pathStart)
        pathStart = p + strlen(p);
    // The user part ends at the last '@' before the path, so a password may
    // hold an '@' of its own.
    const char *at = nullptr;
    for (const char *q = p; q < pathStart; ++q) {
        if (*q == '@')
            at = q;
    }
    if (at) {
        // The first colon splits, so "a:b:c@h" gives user "a" and password "b:c".
        const char *colon = find_in(p, at, ':');
        if (colon) {
            out->user = copy_range(p, colon);
            out->password = copy_range(colon + 1, at);
        } else {
            out->user = copy_range(p, at);
        }
        p = at + 1;
    }
    // An IPv6 address stands in brackets, so its colons are not the port's.
    const char *close = *p == '[' ? find_in(p, pathStart, ']') : nullptr;
    // "[::1]:8554" gives host "::1", without brackets, and port "8554". Without a closing bracket
    // the plain host rules below apply.
    if (close) {
        out->host = copy_range(p + 1, close);
        if (close + 1 < pathStart && close[1] == ':')
            out->port = copy_range(close + 2, pathStart);
        else
            out->port = rtsp_strdup("554", -1);
        if (*pathStart == '/')
            out->path = rtsp_strdup(pathStart, -1);
        if (!out->scheme || !out->host) {
            rtsp_url_clear(out);
            return -1;
        }
        return 0;
    }
    const char *colon = find_in(p, pathStart, ':');
    if (colon) {
        out->host = copy_range(p, colon);
        out->port = copy_range(colon + 1, pathStart);
    } else {
        out->host = copy_range(p, pathStart);
        out->port = rtsp_strdup("554", -1);
    }
    if (*pathStart == '/')
        out->path = rtsp_strdup(pathStart, -1);
    if (!out->scheme || !out->host) {
        rtsp_url_clear(out);
        return -1;
    }
    return 0;
}

std::string rtsp_request_url(const char *url)
{
    std::string u = url ? url : "";
    while (!u.empty() &&
           (u.back() == ' ' || u.back() == '\t' || u.back() == '/' || u.back() == '\\'))
        u.pop_back();
    size_t sep = u.find("://");
    if (sep == std::string::npos)
        return u;
    size_t hostStart = sep + 3;
    size_t pathStart = u.find('/', hostStart);
    size_t limit = pathStart == std::string::npos ? u.size() : pathStart;
    size_t at = u.rfind('@', limit == 0 ? 0 : limit - 1);
    if (at != std::string::npos && at >= hostStart && at < limit)
        u.erase(hostStart, at + 1 - hostStart);
    return u;
}
