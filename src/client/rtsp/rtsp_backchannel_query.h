#pragma once

// For the program's own talk code; not one of the exported functions.
// The RTP payload type the back channel of handle announced in its SDP (0
// PCMU, 8 PCMA, or one the library does not set up); -1 for a bad handle,
// before the SDP has come or when it names no back channel.
int rtsp_backchannel_payload_type(int handle);
