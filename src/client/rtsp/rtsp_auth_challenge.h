#pragma once

#include "RtspMessage.h"

#include <string>

// The Digest challenge of a 401 reply.
struct AuthChallenge
{
    bool digest = false;
    bool stale = false;
    std::string realm;
    std::string nonce;
};

// Reads every token from the first "WWW-Authenticate:" on. A realm or nonce
// holding CR, LF or '"' is refused (left empty), as it would break the
// Authorization header it goes into.
void rtsp_parse_challenge(const RtspMessage &reply, AuthChallenge *out);

// True when text is fit for a quoted header value.
bool rtsp_header_safe(const char *text);
