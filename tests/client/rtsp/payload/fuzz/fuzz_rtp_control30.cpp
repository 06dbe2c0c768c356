// libFuzzer: Control 30 input (frames back to back) walked and packetised by
// sessions of every stream type that send into a connected socket pair.
#include "client/rtsp/CH264RtpSession.h"
#include "client/rtsp/kuvo_input_walk.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

struct Streams
{
    CH264RtpSession s[6];
    int fd = -1;
    Streams()
    {
        // The packets go to the socket itself; once its buffer is full the
        // kernel drops them.
        fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
        socklen_t len = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
        static const uint8_t kTypes[6] = {0, 2, 3, 4, 7, 20};
        for (int i = 0; i < 6; ++i) {
            s[i].AttachSockets(-1, fd, -1, false, false, nullptr, nullptr);
            s[i].SetStreamType(kTypes[i]);
            s[i].SetPayloadType(96);
            s[i].AddDestination(INADDR_LOOPBACK, ntohs(a.sin_port), 0, false, 0, nullptr);
        }
    }
    ~Streams() { close(fd); }
};

int send_frame(void *ctx, const KuvoInputFrame &f, int *outcome)
{
    Streams *st = static_cast<Streams *>(ctx);
    for (CH264RtpSession &s : st->s) {
        if (s.StreamType() == f.streamType) {
            *outcome = KUVO_INPUT_SENT;
            return s.SendFrame(static_cast<int>(f.frameType), f.payload,
                               static_cast<int>(f.frameLen), f.timestamp, f.timeSec, f.timeUsec,
                               f.flags);
        }
    }
    *outcome = KUVO_INPUT_SKIPPED;
    return -1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Streams *streams = new Streams;
    uint8_t *copy = static_cast<uint8_t *>(malloc(size ? size : 1));
    memcpy(copy, data, size);
    kuvo_input_walk(copy, static_cast<int>(size), send_frame, streams);
    free(copy);
    return 0;
}
