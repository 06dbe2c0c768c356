#pragma once

#include "RtpDirectClient.h"
#include "RtspMessage.h"
#include "RtspStreamCutter.h"
#include "RtspUrl.h"
#include "VideoStreamChange.h"
#include "rtp_url.h"
#include "rtsp_defs.h"

#include "platform/jthread/jmutex.h"
#include "platform/jthread/jrecursivemutex.h"
#include "platform/jthread/jthread.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <vector>

struct pollfd;
struct SdpInfo;

namespace jrtplib {
class RTPSession;
}
class CH264RtpSession;

// One RTSP client: one URL, one TCP connection to the server, the request
// script that sets the stream up, up to four RTP sessions and the thread that
// drives them.
class CRtspClient : public jthread::JThread
{
public:
    enum Medium {
        MEDIUM_VIDEO = 0,
        MEDIUM_AUDIO,
        MEDIUM_APPLICATION,
        MEDIUM_BACKCHANNEL,
        MEDIUM_COUNT
    };

    // Request kinds; their names appear in the error dump.
    enum RequestKind {
        REQ_OPTIONS = 1,
        REQ_DESCRIBE = 2,
        REQ_SETUP = 3,
        REQ_SETUP_VIDEO = 4,
        REQ_SETUP_AUDIO = 5,
        REQ_SETUP_APPLICATION = 6,
        REQ_SETUP_BACKCHANNEL = 7,
        REQ_PLAY = 8,
        REQ_PAUSE = 9,
        REQ_GET_PARAMETER = 10,
        REQ_SET_PARAMETER = 11,
        REQ_ADD_CHANNELS = 12,
        REQ_DEL_CHANNELS = 13,
        REQ_TEARDOWN = 14,
    };

    struct PendingRequest
    {
        int kind;
        int cseq;
        int wait;
    };

    // What a medium is, from the open flags and the SDP.
    struct MediaState
    {
        bool wanted = false;
        bool present = false;
        std::string control;
        int payload_type = -1;
        int clock_rate = 0;
        int stream_type = -1;
        int port = 0; // client port, or interleaved channel
        int server_port = 0;
        std::string multicast_group;
        int multicast_port = 0;
        jrtplib::RTPSession *session = nullptr;
    };

    CRtspClient();
    ~CRtspClient() override;

    // Set before Open.
    void SetHandle(int handle) { m_handle = handle; }
    void SetOpenFlags(int flags) { m_openFlags = flags; }
    void SetPxh(int pxh) { m_pxh = pxh; }
    void SetCallback(RtspCallback cb, void *context);
    void SetCallbackEx(RtspCallbackEx cb, void *context);
    void SetDataCallback(RtspDataCallback cb, void *context);
    // The watchdog's clock, before CheckKeepAlive and a re-open.
    void SetClock(uint32_t sec, uint32_t msec)
    {
        m_watchdogSec = sec;
        m_watchdogMs = msec;
    }

    // 0, or -1 (the client is then stopped).
    int Open(const char *url, int transport, const char *user, const char *password);
    // Starts the client thread; 0 or -1.
    int Start();
    // Ends the thread (TEARDOWN first), closes everything; not on the client's
    // own thread.
    void Stop();

    void ReportError(int reason);
    void ReportEvent(int reason);
    int DeliverFrame(int type, int code, int flags, int value, void *data, int len);

    // The exported functions' calls (any caller thread).
    int Control(int code, void *in, int inSize, void *out, int outSize);
    // Watchdog thread, once a second: keep-alive; non-zero when the client
    // should be re-opened.
    int CheckKeepAlive();
    int GetPxhConfig(int *videoType, int *audioType, char *buf, int buflen, int *width, int *height,
                     int *framerate);
    // The RTP payload type the SDP gave the back channel (a sendonly audio
    // medium); -1 before the SDP came or when it names none. Any thread.
    int BackchannelPayloadType();
    int ReadFrame(int *channel, int *stream, void **data, int *len);
    int ReleaseFrame();
    // An interleaved RTP packet of the RTSP connection to its session.
    void RouteChannel(int channel, const uint8_t *data, int len);

    // Requests.
    int SendOptions();
    int SendDescribe();
    int SendSetup(Medium m);
    int SendPlay();
    int SendPause();
    int SendGetParameter();
    int SendSetParameter();
    int SendAddChannels(const int *list, int count);
    int SendDelChannels(const int *list, int count);
    int SendTeardown();
    int NextCSeq();
    int QueueRequest(int kind, int cseq, int wait);
    int SendText(const char *data, int n);
    int SendInterleaved(int channel, const void *data, int len);
    int FlushSend();

    // Replies.
    void ReadMessages();
    int ReceiveRtsp();
    void DispatchReply(RtspMessageList &list);
    void OnOptionsReply(const RtspMessage &m);
    void ParseSdp(const RtspMessage &m);
    void OnSetupReply(Medium medium, const RtspMessage &m);
    void OnPlayReply();
    void DumpErrorReply(const RtspMessage &m, const PendingRequest *entry);

    int CreateMediaSession(Medium m);

    static const char *RequestName(int kind);

    int Handle() const { return m_handle; }
    int StopReason() const { return m_stopReason; }
    bool Playing() const { return m_playing; }
    const std::string &SessionId() const { return m_sessionId; }
    int SessionTimeout() const { return m_sessionTimeout; }
    const std::string &RequestUrl() const { return m_requestUrl; }
    int ServerPort() const { return m_serverPort; }
    const char *Script() const { return m_script; }
    const MediaState &Media(Medium m) const { return m_media[m]; }
    bool UsesDigest() const { return m_digest; }
    bool IsOpened() const { return m_openState == 2; }
    bool RtpMode() const { return m_rtp.Active(); }
    bool SocketsGiven() const { return m_rtp.SocketsGiven(); }
    int QueueLimit() const { return m_queueLimit; }
    int QueuedFrames();
    int64_t QueuedBytes();
    // The combined stream's channels the server was asked for, in place order.
    std::vector<int> ServerChannels();

protected:
    void *Thread() override;

private:
    // The rtp:// mode works on the client's connection, sessions and stop.
    friend class RtpDirectClient;

    struct ReplayState
    {
        int seekCounter = 0, seekCounterSent = 0;
        int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millis = 0;
        int rateControl = 0, rateControlSent = 0;
        int intraOnly = 0, intraOnlySent = 0;
        int scale = 0, scaleSent = 0;
        bool scaleGiven = false, scaleGivenSent = false;
        int pause = 0, pauseTaken = 0;
        bool userPause = false;
        bool queuePause = false;
    };

    // One frame of the read queue; owns its buffer.
    struct QueueEntry
    {
        void *data;
        int len;
        int channel;
        int stream;
    };

    static constexpr int kChannelPlaces = 512;
    static constexpr int kFreePlace = static_cast<int>(0x80808080u);

    int Connect();
    void CloseSocket();
    void RunScriptStep();
    void Supervise();
    void RestartScript();
    int SendRequest(int kind, const char *method, const std::string &lineUrl,
                    const std::string &before, const std::string &after, int wait,
                    bool outstanding);
    std::string Authorization(const char *method) const;
    std::string SetupUrl(const MediaState &m) const;
    std::string ReplayPlayHeaders();
    void SendTeardownAndWait();
    void ResetState();
    void ApplySdp(const SdpInfo &sdp);
    void SyncChannels();
    void ReplayFlowControl();
    int ChangeChannels(const int *list, int count, bool add);
    int QueueFrame(int kind, int flags, void *data, int len);
    int SendEvent(int code, int value);
    int ControlReplay(int code, const void *in, int inSize);
    int ControlSetStream(const void *in, int inSize);
    // Control 24 on the thread that reads the video session (or with no
    // thread reading it).
    void ApplyStreamSettings(const VideoStreamSettings &s);
    // The client thread, at the start of a pass: a waiting Control 24 after
    // the packets that came before it.
    void TakeStreamChange();
    // One wait for the RTSP connection and the media sockets, and what came.
    // 0 nothing came, 1 something was read, -1 the wait failed.
    int ReceivePass(int timeoutMs);
    int ControlTalkAudio(const void *in, int inSize);

    // The media sessions' part of the client (CRtspClient_Media.cpp).
    void DeleteMediaSessions();
    int MediaPollFds(pollfd *fds, int max, int kinds[]);
    void MediaReadable(int kind);
    void MediaReleaseHeld(bool all = false);
    void MediaTick();
    void MediaApplySdp(const SdpInfo &sdp);
    int MediaPrepareFirstPlay();
    void MediaOnPlayReply();

    // identity
    int m_handle = 0;
    int m_openFlags = 0;
    int m_pxh = 0;
    RtspCallback m_callback = nullptr;
    RtspCallbackEx m_callbackEx = nullptr;
    RtspDataCallback m_dataCallback = nullptr;
    void *m_context = nullptr;

    // address
    std::string m_requestUrl;
    RtspUrl m_url;
    in_addr m_serverAddr{};      // IPv4 servers; the media sessions' destination
    sockaddr_storage m_server{}; // the server's address and port, either family
    socklen_t m_serverLen = 0;
    int m_serverPort = 554;
    std::string m_contentBase;
    std::unique_ptr<SdpInfo> m_sdp; // of the last DESCRIBE
    jthread::JMutex m_sdpLock;      // m_sdp against GetPxhConfig

    // credentials
    std::string m_user, m_password;
    bool m_hasUser = false;
    std::string m_basicToken;
    bool m_digest = false;
    std::string m_realm, m_nonce;

    // connection
    jthread::JMutex m_socketLock;
    int m_socket = -1;
    int m_transport = 0;
    std::atomic<int> m_openState{0};
    int m_connState = 0;
    std::atomic<bool> m_started{false};
    std::vector<uint8_t> m_recv;
    size_t m_recvFill = 0;
    size_t m_recvRead = 0;
    RtspStreamCutter m_cutter;
    RtspMessageList m_parsed;

    // script
    char m_script[9] = "odvaAtp";
    int m_scriptPos = 0;
    std::atomic<bool> m_outstanding{false};
    int m_outstandingCSeq = -1;
    bool m_restartPending = false;

    // RTSP session
    std::string m_sessionId;
    std::atomic<int> m_sessionTimeout{60};
    uint32_t m_lastKeepAlive = 0; // watchdog seconds; 0 never
    bool m_hasGetParameter = false;
    bool m_hasSetParameter = false;
    std::atomic<bool> m_playing{false};
    bool m_setupDone = false; // a SETUP reply took the session id

    MediaState m_media[MEDIUM_COUNT];

    // stop
    std::atomic<bool> m_stopRequested{false};
    std::atomic<int> m_stopReason{0};

    // supervision
    int m_secNoFrame = 0;
    int m_secNoKey = 0;
    int m_secNoPlay = 0;
    uint32_t m_lastSecond = 0;
    uint32_t m_lastFrameNo = 0;
    bool m_lost = true;
    bool m_videoSetUp = false;
    uint32_t m_tickSec = 0;
    uint32_t m_tickMs = 0;
    std::atomic<uint32_t> m_watchdogSec{0};
    std::atomic<uint32_t> m_watchdogMs{0};

    // start and replay
    bool m_replay = false;
    bool m_autoStart = true;
    std::atomic<bool> m_startRequested{false};
    // Wakes a thread that waits for its start when a start or a stop comes.
    std::mutex m_wakeMutex;
    std::condition_variable m_wake;
    void Wake();
    bool m_reopenAllowed = true;
    ReplayState m_rep;
    std::mutex m_repLock; // the requests the caller writes

    // read queue (survives Stop)
    bool m_queueMode = false;
    std::deque<QueueEntry> m_queue;
    int64_t m_queueBytes = 0;
    int m_queueLimit = 65535;
    bool m_event4Armed = false;
    bool m_overLimit = false;
    jthread::JMutex m_queueLock;

    // combined stream: the wanted set survives Stop, the server set does not
    int m_wantedCh[kChannelPlaces];
    int m_serverCh[kChannelPlaces];
    int m_addCounter = 0, m_addHandled = 0;
    int m_delCounter = 0, m_delHandled = 0;
    jthread::JMutex m_channelLock;

    // rtp:// mode
    RtpDirectClient m_rtp{*this};

    // Control 24, handed to the client thread.
    VideoStreamChange m_streamChange{
        [this](const VideoStreamSettings &s) { ApplyStreamSettings(s); }};

    // send
    jthread::JRecursiveMutex m_sendLock;
    std::string m_sendBuf;
    uint16_t m_cseq = 0;
    jthread::JMutex m_pendingLock;
    std::deque<PendingRequest> m_pending;
    jthread::JMutex m_routeLock;
};

// The SessionSink of every media session: frames and errors to the owning
// client; without an owner a handed-over buffer (flags bit 0) is freed.
int rtsp_session_sink(void *owner, int event_class, int code, int flags, int frame_type,
                      uint8_t *data, int length, void *user);

// Send callback of the media sessions for an interleaved destination.
int rtsp_interleaved_send(void *client, uint32_t address, uint16_t port, int channel, int z1,
                          int z2, int z3, int z4, int z5, const uint8_t *data, int len,
                          void *context);
