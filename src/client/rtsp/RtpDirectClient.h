#pragma once

#include "rtp_url.h"

#include <cstdint>

class CH264RtpSession;
class CRtspClient;
struct pollfd;

// The rtp:// direct mode of a CRtspClient: no RTSP conversation, one video
// session on a port of its own (UDP, or the client's TCP socket of ptype 1
// with its RFC 4571 stream), or up to kRtpMaxStreams sessions on the
// caller's sockets that also send the frames of Control 30. It runs on the
// client's thread (Run), or from Control 31 (Pump) on the caller's sockets,
// and reports through its client.
class RtpDirectClient
{
public:
    explicit RtpDirectClient(CRtspClient &client) : m_client(client) {}
    ~RtpDirectClient();
    RtpDirectClient(const RtpDirectClient &) = delete;
    RtpDirectClient &operator=(const RtpDirectClient &) = delete;

    // The open of an rtp:// URL: 0, or -1 with the client stopped.
    int Open(const char *url);
    // Back to no rtp:// mode, the streams deleted.
    void Reset();
    void DeleteStreams();
    bool Active() const { return m_active; }
    bool SocketsGiven() const { return m_socketsGiven; }
    // Where a ptype 1 client connects to (Control 29's fifth value).
    void SetRemotePort(int port) { m_url.remote_port = port; }

    // Control 30: frames (36-byte header + payload each) back to back, sent
    // on the streams; the result of the last frame handed on, or -1.
    int InputKuvoData(const uint8_t *data, int size);
    // Control 31: one pass over the streams of a client without a thread; 0.
    int Pump();
    // The client thread's body in this mode; returns once a stop is asked.
    void Run();

private:
    // One stream on the caller's sockets.
    struct Stream
    {
        int stream_type = -1;
        int payload_type = -1;
        uint32_t ssrc = 0;
        bool ssrc_given = false;
        int lport[2] = {-1, -1};
        int rport[2] = {-1, -1};
        int sock[2] = {-1, -1};
        CH264RtpSession *session = nullptr;
    };

    // What a pass waits on: the TCP connection, the video session's RTP
    // socket, or each stream's RTP and RTCP sockets (2 x stream + 0 or 1).
    enum { kPollTcp = -2, kPollVideoRtp = -1, kPollStreamRtp = 0, kPollStreamRtcp = 1 };
    static constexpr int kPollMax = 2 + 2 * kRtpMaxStreams;

    int CreateStreams(const RtpUrlOptions &o);
    // The parts of Run: the ptype 1 connection to the remote side, one pass
    // over the sockets, and a waiting Control 24 between two passes.
    void StopWith(int reason);
    void StartConnect();
    void WaitConnected();
    void Connected();
    int PollSet(CH264RtpSession *video, pollfd *fds, int *what) const;
    void ReleaseHeld(CH264RtpSession *video, bool all);
    // Waits up to timeoutMs and reads what came: 1, 0 when nothing came, -1.
    int ReceivePass(CH264RtpSession *video, int timeoutMs);
    void Readable(CH264RtpSession *video, int kind);
    void TakeStreamChange(CH264RtpSession *video);
    // ptype 1: the RFC 4571 stream of the client's TCP socket to the video
    // session; 0 or 1.
    int ReceiveOverTcp();

    CRtspClient &m_client;
    bool m_active = false;
    RtpUrlOptions m_url;
    Stream m_streams[kRtpMaxStreams];
    int m_streamCount = 0;
    bool m_socketsGiven = false;
    int m_connState = 0;   // 0 idle, 1 connecting, 2 connected
    int m_recvSocket = -1; // the TCP connection once connected; -1 on UDP
};
