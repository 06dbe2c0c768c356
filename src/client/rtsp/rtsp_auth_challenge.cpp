/*
 * Pulls the Digest parameters out of a tokenised RTSP reply. rtsp_parse_challenge clears the
 * result, skips to the WWW-Authenticate token and searches the tokens after it, using quoted_value
 * to cut out realm and nonce.
 */
#include "rtsp_auth_challenge.h"

#include <cstring>
#include <strings.h>

bool rtsp_header_safe(const char *text)
{
    return !text || strpbrk(text, "\r\n\"") == nullptr;
}

// The text between the first two double quotes after p, within the token.
static bool quoted_value(const char *p, std::string *out)
{
    const char *q1 = strchr(p, '"');
    if (!q1)
        return false;
    const char *q2 = strchr(q1 + 1, '"');
    if (!q2)
        return false;
    out->assign(q1 + 1, static_cast<size_t>(q2 - q1 - 1));
    // The text has already been stored when this refuses it, so callers copy it only on true.
    return out->find_first_of("\r\n") == std::string::npos;
}

void rtsp_parse_challenge(const RtspMessage &m, AuthChallenge *out)
{
    *out = AuthChallenge();
    bool on = false;
    for (int l = 0; l < m.LineCount(); ++l) {
        for (int t = 0; t < m.TokenCount(l); ++t) {
            if (!on) {
                if (m.TokenEquals("WWW-Authenticate:", l, t, 0) != 0)
                    continue;
                // Stays set to the end of the message, so a later realm or nonce replaces an
                // earlier one.
                on = true;
                continue;
            }
            if (m.FindInToken("Digest", l, t))
                out->digest = true;
            std::string v;
            if (const char *p = m.FindInToken("realm=", l, t)) {
                if (quoted_value(p, &v))
                    out->realm = v;
            }
            if (const char *p = m.FindInToken("nonce=", l, t)) {
                if (quoted_value(p, &v))
                    out->nonce = v;
            }
            // The value is accepted bare or quoted; 6 is the length of "stale=".
            if (const char *p = m.FindInToken("stale=", l, t))
                out->stale =
                    strncasecmp(p + 6, "true", 4) == 0 || strncasecmp(p + 6, "\"true", 5) == 0;
        }
    }
}
