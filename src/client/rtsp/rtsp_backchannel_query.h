#pragma once

// For the program's own talk code; not one of the exported functions.
// The RTP payload type the back channel of handle announced in its SDP (0
// PCMU, 8 PCMA, ...); -1 for a bad handle, before the SDP has come or when
// it has no back channel.
int rtsp_backchannel_payload_type(int handle);
