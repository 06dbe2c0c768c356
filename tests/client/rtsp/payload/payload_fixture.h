#pragma once

// Packets of the other payload formats built by hand (independent of the
// library), a frame-header reader, and UDP helpers for the send tests.

#include "../rtp_fixture.h"

#include <client/common/kuvo_frame_hdr.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <sys/types.h>
#include <vector>

struct RtpBuild
{
    uint8_t pt = 96;
    uint16_t seq = 1;
    uint32_t ts = 90000;
    uint32_t ssrc = 0x01020304;
    bool marker = false;
    int csrc = 0;
    int padding = 0;
    bool hasExt = false;
    uint16_t extProfile = 0;
    Bytes extData; // a multiple of 4 bytes
};

Bytes rtp_packet(const RtpBuild &b, const Bytes &payload);

inline kuvo_frame_hdr header_of(const Bytes &frame)
{
    kuvo_frame_hdr h{};
    if (frame.size() >= sizeof h)
        memcpy(&h, frame.data(), sizeof h);
    return h;
}

Bytes frame_bytes(const kuvo_frame_hdr &h, const Bytes &payload);

inline void append(Bytes &to, const Bytes &more)
{
    to.insert(to.end(), more.begin(), more.end());
}

// A bound loopback UDP socket with a system-chosen port.
struct UdpSocket
{
    UdpSocket();
    ~UdpSocket();
    int fd = -1;
    uint16_t port = 0;
    // Datagrams that arrive within the wait (ms) after the last one.
    std::vector<Bytes> drain(int waitMs = 300);
};

// A free even port pair on loopback (for a peer that binds it itself).
uint16_t free_even_port();

// What the kernel holds for the IPv4 UDP socket bound to port (any process's,
// from /proc/net/udp): bytes not yet read and datagrams it dropped. False
// when no socket is bound to the port.
bool udp_queue(uint16_t port, long *unread = nullptr, long *drops = nullptr);
// Waits until the socket bound to port has read all that was sent to it, so
// that a sender on loopback never outruns its reader, however loaded the
// machine. True also when no socket is bound to it any more; false after
// timeoutMs.
bool wait_udp_read(uint16_t port, int timeoutMs = 20000);

std::string run_output(const std::string &cmd);
std::string temp_dir();

// Starts a program (looked up on PATH) with stdout and stderr to the file
// log; returns its pid, or -1.
pid_t start_logged(const std::vector<std::string> &args, const std::string &log);
