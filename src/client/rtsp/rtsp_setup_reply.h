#pragma once

#include "RtspMessage.h"

#include <string>

// The Session and Transport headers of a SETUP reply.
struct SetupReply
{
    std::string session;
    int timeout = -1;
    int first = -1;  // interleaved channel, or client port
    int second = -1; // its pair
    int server_port = -1;
};

// What the client asked for in that SETUP.
struct SetupRequestState
{
    int transport = 0;
    int port = 0; // the medium's client port or interleaved channel
    bool first_setup = true;
    std::string stored_session;
};

// Reads the reply and checks it against the request. Returns 0, 12 (no or
// another session id) or 13 (ports or channels that do not fit).
int rtsp_parse_setup_reply(const RtspMessage &reply, const SetupRequestState &req, SetupReply *out);
