// Runs inside a private network and mount namespace whose resolver is a DNS
// stand-in on 127.0.0.1:53 that holds every answer for 5 s. While one open
// waits for its lookup, Control on another handle must still be answered:
// the check fails when no Control call came back before the answer went out.
// Prints the figures: the longest Control call during the lookup, and how
// long an idle handle takes to close.
#include "client/rtsp/Kuvo_RTSPClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

std::atomic<bool> g_querySeen{false};
std::atomic<bool> g_answered{false};
std::atomic<bool> g_stop{false};

// Answers A queries with 127.0.0.1 and any other with no records, each once
// the hold has passed since the first query.
void dns_stand_in(int fd, int holdMs)
{
    struct Pending
    {
        std::vector<uint8_t> query;
        sockaddr_in from;
    };
    std::vector<Pending> pending;
    Clock::time_point first{};
    while (!g_stop) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 10) > 0) {
            Pending q;
            q.query.resize(512);
            socklen_t len = sizeof q.from;
            ssize_t n = recvfrom(fd, q.query.data(), q.query.size(), 0,
                                 reinterpret_cast<sockaddr *>(&q.from), &len);
            if (n >= 12) {
                q.query.resize(static_cast<size_t>(n));
                if (!g_querySeen.exchange(true))
                    first = Clock::now();
                pending.push_back(q);
            }
        }
        if (pending.empty() || ms_since(first) < holdMs)
            continue;
        for (const Pending &q : pending) {
            // The question ends after its name (labels up to a zero) and
            // four bytes of type and class.
            size_t at = 12;
            while (at < q.query.size() && q.query[at] != 0)
                at += q.query[at] + 1u;
            at += 5;
            if (at > q.query.size())
                continue;
            uint16_t type = static_cast<uint16_t>(q.query[at - 4] << 8 | q.query[at - 3]);
            std::vector<uint8_t> r(q.query.begin(), q.query.begin() + static_cast<long>(at));
            r[2] = 0x81; // response, recursion desired
            r[3] = 0x80; // recursion available, no error
            r[6] = 0;
            r[7] = type == 1 ? 1 : 0; // answers
            r[8] = r[9] = r[10] = r[11] = 0;
            if (type == 1) {
                const uint8_t answer[] = {0xc0, 0x0c, 0, 1, 0, 1, 0, 0, 0, 60, 0, 4, 127, 0, 0, 1};
                r.insert(r.end(), answer, answer + sizeof answer);
            }
            sendto(fd, r.data(), r.size(), 0, reinterpret_cast<const sockaddr *>(&q.from),
                   sizeof q.from);
        }
        pending.clear();
        g_answered = true;
    }
}

int callback(int, int, int, void *, int, void *)
{
    return 0;
}

} // namespace

int main()
{
    int dns = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = htons(53);
    if (dns < 0 || bind(dns, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0) {
        std::perror("bind 127.0.0.1:53");
        return 2;
    }
    std::thread server(dns_stand_in, dns, 5000);

    // An idle handle: it waits for its start and has no lookup to make.
    int idle = Kuvo_RTSPClient_Open_V2("rtsp://127.0.0.1:9/x", RTSP_TRANSPORT_TCP,
                                       RTSP_OPEN_MANUAL_START | RTSP_OPEN_NO_REOPEN, &callback,
                                       nullptr, nullptr, nullptr);
    int other =
        Kuvo_RTSPClient_Open_V2("rtp://127.0.0.1:0@:0", 0, 0, &callback, nullptr, nullptr, nullptr);
    if (!idle || !other) {
        std::fprintf(stderr, "open failed\n");
        g_stop = true;
        server.join();
        return 2;
    }

    std::atomic<int> slow{0};
    std::atomic<bool> slowDone{false};
    Clock::time_point lookupStart = Clock::now();
    double lookupMs = 0;
    std::thread opener([&] {
        slow = Kuvo_RTSPClient_Open_V2("rtsp://slow.lumiscope.test:9/x", RTSP_TRANSPORT_TCP,
                                       RTSP_OPEN_MANUAL_START | RTSP_OPEN_NO_REOPEN, &callback,
                                       nullptr, nullptr, nullptr);
        lookupMs = ms_since(lookupStart);
        slowDone = true;
    });
    while (!g_querySeen && ms_since(lookupStart) < 10000)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    int beforeAnswer = 0, calls = 0;
    double longest = 0;
    while (!slowDone && ms_since(lookupStart) < 15000) {
        int port = 0;
        Clock::time_point t = Clock::now();
        int r = Kuvo_RTSPClient_Control(other, RTSP_CTRL_GET_PORT, 0, nullptr, 0, &port, 4);
        double took = ms_since(t);
        bool early = !g_answered;
        if (r == 0) {
            ++calls;
            beforeAnswer += early;
            longest = std::max(longest, took);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    opener.join();

    Clock::time_point c = Clock::now();
    int closed = Kuvo_RTSPClient_Close(idle);
    double closeMs = ms_since(c);
    Kuvo_RTSPClient_Close(other);
    if (slow)
        Kuvo_RTSPClient_Close(slow);
    g_stop = true;
    server.join();
    close(dns);

    std::printf("lookup %.0f ms (query seen %d, handle %s); Control on another handle: %d calls, "
                "%d before the answer, longest %.1f ms; idle handle closed in %.1f ms (%d)\n",
                lookupMs, int(g_querySeen), slow ? "given" : "none", calls, beforeAnswer, longest,
                closeMs, closed);
    return g_querySeen && slow && beforeAnswer > 0 && closed == 0 ? 0 : 1;
}
