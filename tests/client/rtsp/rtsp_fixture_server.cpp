/*
 * Plays the server side of one RTSP connection on a thread of its own, so that a test can script
 * the replies. The constructor binds a loopback port and starts Run, which accepts a client, cuts
 * its bytes into requests, records them and sends back what the answer function returns. The test
 * and the server thread share the request list and the stall and close flags under one mutex, and
 * a condition variable wakes the waiters. The destructor ends the thread through a pipe that the
 * server's polls watch beside the socket.
 */
#include "rtsp_fixture_server.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

RtspFixtureServer::RtspFixtureServer(Answer answer, int receive_buffer)
    : m_answer(std::move(answer))
{
    m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Set before listen, so that the window the connection opens with is
    // already the small one.
    if (receive_buffer > 0)
        setsockopt(m_listen, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(m_listen, reinterpret_cast<sockaddr *>(&a), sizeof a);
    listen(m_listen, 4);
    socklen_t len = sizeof a;
    // The address was bound with port 0, so the port the system chose has to be read back before
    // Port() can report it.
    getsockname(m_listen, reinterpret_cast<sockaddr *>(&a), &len);
    m_port = ntohs(a.sin_port);
    if (pipe(m_wake) != 0)
        m_wake[0] = m_wake[1] = -1;
    // Started last, because Run uses the listening socket, the pipe and the mutex at once.
    m_thread = std::thread(&RtspFixtureServer::Run, this);
}

RtspFixtureServer::~RtspFixtureServer()
{
    // Nothing reads this byte, so the pipe stays readable and whichever poll comes next sees it.
    // The descriptors are closed after the join, as Run may use them until then.
    if (m_wake[1] >= 0) {
        char c = 1;
        (void)!write(m_wake[1], &c, 1);
    }
    m_thread.join();
    close(m_listen);
    close(m_wake[0]);
    close(m_wake[1]);
}

std::vector<std::string> RtspFixtureServer::Requests()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

bool RtspFixtureServer::WaitForRequests(size_t n, int timeout_ms)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cond.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                           [&] { return m_requests.size() >= n; });
}

bool RtspFixtureServer::WaitForClose(int timeout_ms)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cond.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return m_closed; });
}

void RtspFixtureServer::StallReading(int ms)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_stallMs = ms;
    m_cond.wait(lock, [&] { return m_stalling || m_closed; });
}

static void send_all(int s, const std::string &data)
{
    size_t off = 0;
    while (off < data.size()) {
        // send may take just part of the data, hence the offset. MSG_NOSIGNAL turns a closed peer
        // into an error return instead of a SIGPIPE that would end the test program.
        ssize_t n = send(s, data.data() + off, data.size() - off, MSG_NOSIGNAL);
        if (n <= 0) {
            if (n < 0 && errno == EINTR)
                continue;
            return;
        }
        off += static_cast<size_t>(n);
    }
}

void RtspFixtureServer::Run()
{
    pollfd p[2] = {{m_listen, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
    if (poll(p, 2, 20000) <= 0 || (p[1].revents & POLLIN))
        return;
    int c = accept(m_listen, nullptr, nullptr);
    if (c < 0)
        return;
    std::string in;
    int index = 0;
    for (;;) {
        if (!Stall(c))
            break;
        pollfd q[2] = {{c, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        // Short rounds, so that a stall the test asks for starts at once.
        int waited = 0;
        int r = 0;
        while (waited < 20000 && (r = poll(q, 2, 20)) == 0 && !StallAsked())
            waited += 20;
        // Zero with time left means a stall was asked for, so the loop goes back to Stall. After
        // 1000 empty rounds of 20 ms, waited is 20000 and the next check ends the connection.
        if (r == 0 && waited < 20000)
            continue;
        if (r <= 0 || (q[1].revents & POLLIN))
            break;
        char buf[65536];
        ssize_t n = recv(c, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        in.append(buf, static_cast<size_t>(n));
        size_t end;
        while (SkipInterleaved(in) && (end = in.find("\r\n\r\n")) != std::string::npos) {
            std::string req = in.substr(0, end + 4);
            in.erase(0, end + 4);
            {
                // Recorded before the answer goes out, so a client that has its reply can rely on
                // the request being in Requests(). The lock is released before m_answer runs,
                // which may therefore call Requests() itself.
                std::lock_guard<std::mutex> lock(m_mutex);
                m_requests.push_back(req);
            }
            m_cond.notify_all();
            send_all(c, m_answer(index++, req));
        }
    }
    close(c);
    std::lock_guard<std::mutex> lock(m_mutex);
    // Set however the loop ended: client close, socket error, 20 s of silence or the wake byte.
    // StallReading waits on it too, so it does not hang on a connection that has ended.
    m_closed = true;
    m_cond.notify_all();
}

bool RtspFixtureServer::StallAsked()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_stallMs > 0;
}

bool RtspFixtureServer::Stall(int c)
{
    int ms;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ms = m_stallMs;
        // Taken and cleared under one lock, so one request causes one stall.
        m_stallMs = 0;
        m_stalling = ms > 0;
    }
    if (ms == 0)
        return true;
    m_cond.notify_all();
    // An RTP header of payload type 96 and a few bytes, on a channel the
    // client did not set up.
    static const char kPacket[] = {'$', 40, 0, 16, char(0x80), 96, 0, 1, 0, 0,
                                   0,   0,  0, 0,  0,          1,  0, 0, 0, 0};
    bool go_on = true;
    // The poll on the pipe doubles as the 20 ms pause and ends the stall early at destruction. A
    // stall of 50 ms takes three rounds (0, 20, 40). MSG_DONTWAIT keeps a full send buffer from
    // blocking the loop.
    for (int passed = 0; passed < ms && go_on; passed += 20) {
        send(c, kPacket, sizeof kPacket, MSG_NOSIGNAL | MSG_DONTWAIT);
        pollfd w{m_wake[0], POLLIN, 0};
        go_on = poll(&w, 1, 20) == 0;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stalling = false;
    return go_on;
}

bool RtspFixtureServer::SkipInterleaved(std::string &in)
{
    while (!in.empty() && in[0] == '$') {
        if (in.size() < 4)
            return false;
        // Big-endian length after the '$' and the channel: bytes 1 and 44 give 300, so 304 bytes
        // go. The casts keep bytes from 0x80 up from turning negative where char is signed.
        const size_t len =
            (static_cast<unsigned char>(in[2]) << 8) | static_cast<unsigned char>(in[3]);
        // The partial packet stays in the buffer until more data comes, and the caller does not
        // search it for an empty line that its payload might imitate.
        if (in.size() < 4 + len)
            return false;
        in.erase(0, 4 + len);
    }
    return true;
}

std::string header_value(const std::string &request, const std::string &name)
{
    size_t pos = 0;
    while ((pos = request.find("\r\n", pos)) != std::string::npos) {
        pos += 2;
        // The search starts behind the first line break, so the request line cannot match. The
        // colon is compared too, which keeps a longer header name with the same beginning from
        // matching.
        if (strncasecmp(request.c_str() + pos, (name + ":").c_str(), name.size() + 1) == 0) {
            size_t v = pos + name.size() + 1;
            while (v < request.size() && request[v] == ' ')
                ++v;
            return request.substr(v, request.find("\r\n", v) - v);
        }
    }
    return std::string();
}

std::string rtsp_reply(int status, const std::string &cseq, const std::string &headers,
                       const std::string &body)
{
    // Each line in headers must bring its own line break, since the empty line that ends the
    // header is added directly behind them.
    std::string r = "RTSP/1.0 " + std::to_string(status) + (status == 200 ? " OK" : " Error") +
                    "\r\nCSeq: " + cseq + "\r\n" + headers;
    if (!body.empty())
        r += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    return r + "\r\n" + body;
}
