/*
 * Builds RTP packets and recorder frames byte by byte, and gives the send tests loopback sockets,
 * kernel queue readings and child processes. A test usually takes a port, starts a peer on it, and
 * then paces its sending with wait_udp_read, which polls udp_queue until the peer's receive queue
 * is empty. The packet builders keep no state and return fresh buffers, while UdpSocket owns its
 * descriptor and closes it in the destructor.
 */
#include "payload_fixture.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

Bytes rtp_packet(const RtpBuild &b, const Bytes &payload)
{
    Bytes p;
    // Version 2 sits in the top two bits, then the padding flag, the extension flag and the CSRC
    // count. With padding, an extension and two CSRCs the byte is 0x80 | 0x20 | 0x10 | 2 = 0xB2.
    p.push_back(static_cast<uint8_t>(0x80 | (b.padding ? 0x20 : 0) | (b.hasExt ? 0x10 : 0) |
                                     (b.csrc & 0x0f)));
    p.push_back(static_cast<uint8_t>((b.marker ? 0x80 : 0) | (b.pt & 0x7f)));
    p.push_back(static_cast<uint8_t>(b.seq >> 8));
    p.push_back(static_cast<uint8_t>(b.seq));
    for (uint32_t v : {b.ts, b.ssrc})
        for (int i = 3; i >= 0; --i)
            p.push_back(static_cast<uint8_t>(v >> (8 * i)));
    // The loop runs on the full csrc value while the header keeps four bits of it, so csrc must
    // stay within 0 to 15 for the two to agree.
    for (int c = 0; c < b.csrc; ++c)
        for (int i = 0; i < 4; ++i)
            p.push_back(static_cast<uint8_t>(0xC0 + c));
    if (b.hasExt) {
        p.push_back(static_cast<uint8_t>(b.extProfile >> 8));
        p.push_back(static_cast<uint8_t>(b.extProfile));
        // The extension length counts 32-bit words, not bytes: 8 bytes of data are written as
        // length 2.
        size_t words = b.extData.size() / 4;
        p.push_back(static_cast<uint8_t>(words >> 8));
        p.push_back(static_cast<uint8_t>(words));
        p.insert(p.end(), b.extData.begin(), b.extData.begin() + static_cast<long>(words * 4));
    }
    append(p, payload);
    // RTP padding ends with its own length, itself included, which tells a receiver how much to
    // strip. A padding of 5 appends 0 0 0 0 5.
    for (int i = 0; i < b.padding; ++i)
        p.push_back(i == b.padding - 1 ? static_cast<uint8_t>(b.padding) : 0);
    return p;
}

Bytes frame_bytes(const kuvo_frame_hdr &h, const Bytes &payload)
{
    Bytes out(sizeof h);
    kuvo_frame_hdr copy = h;
    // The length comes from the payload, so whatever frame_len the caller left in h is ignored.
    copy.frame_len = static_cast<uint32_t>(payload.size());
    memcpy(out.data(), &copy, sizeof copy);
    append(out, payload);
    return out;
}

UdpSocket::UdpSocket()
{
    fd = socket(AF_INET, SOCK_DGRAM, 0);
    int big = 8 << 20;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    // The bind asked for port 0, so the number the kernel chose has to be read back.
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    port = ntohs(a.sin_port);
}

UdpSocket::~UdpSocket()
{
    if (fd >= 0)
        close(fd);
}

std::vector<Bytes> UdpSocket::drain(int waitMs)
{
    std::vector<Bytes> out;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        // The wait starts again after each datagram, so the call ends once the socket has been
        // quiet for waitMs, not waitMs after it began.
        if (poll(&p, 1, waitMs) <= 0)
            break;
        // Larger than a UDP datagram can be, so recv never cuts one short.
        Bytes b(65536);
        ssize_t n = recv(fd, b.data(), b.size(), 0);
        if (n < 0)
            break;
        b.resize(static_cast<size_t>(n));
        out.push_back(std::move(b));
    }
    return out;
}

uint16_t free_even_port()
{
    for (int attempt = 0; attempt < 50; ++attempt) {
        UdpSocket s;
        // Clearing the lowest bit gives the even partner: 40001 becomes 40000.
        uint16_t even = static_cast<uint16_t>(s.port & ~1);
        int a = socket(AF_INET, SOCK_DGRAM, 0), b = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in x{};
        x.sin_family = AF_INET;
        x.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        x.sin_port = htons(even);
        bool ok = false;
        // The probe socket holds one port of the pair and would make a bind below fail. Setting fd
        // to -1 keeps the destructor from closing that descriptor number a second time.
        close(s.fd);
        s.fd = -1;
        if (bind(a, reinterpret_cast<sockaddr *>(&x), sizeof x) == 0) {
            x.sin_port = htons(static_cast<uint16_t>(even + 1));
            ok = bind(b, reinterpret_cast<sockaddr *>(&x), sizeof x) == 0;
        }
        close(a);
        close(b);
        if (ok && even > 1024)
            return even;
    }
    return 0;
}

bool udp_queue(uint16_t port, long *unread, long *drops)
{
    // sl local_address rem_address st tx_queue:rx_queue tr:when retrnsmt uid
    // timeout inode ref pointer drops
    char want[8];
    // The kernel prints the port as four upper-case hex digits after the address, so 5004 is
    // looked up as :138C.
    snprintf(want, sizeof want, ":%04X", port);
    std::ifstream f("/proc/net/udp");
    std::string line;
    std::getline(f, line);
    while (std::getline(f, line)) {
        std::istringstream in(line);
        std::string sl, local, remote, st, queues, timer, retr, uid, timeout, inode, ref, ptr;
        long dropped = 0;
        if (!(in >> sl >> local >> remote >> st >> queues >> timer >> retr >> uid >> timeout >>
              inode >> ref >> ptr >> dropped))
            continue;
        if (local.size() < 5 || local.compare(local.size() - 5, 5, want) != 0)
            continue;
        // The queue column holds two hex numbers, sent and received; the unread bytes are the part
        // after the colon.
        size_t colon = queues.find(':');
        if (unread)
            *unread =
                colon == std::string::npos ? 0 : strtol(queues.c_str() + colon + 1, nullptr, 16);
        if (drops)
            *drops = dropped;
        return true;
    }
    return false;
}

bool wait_udp_read(uint16_t port, int timeoutMs)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        long unread = 0;
        // A reader that has gone leaves nothing to wait for.
        if (!udp_queue(port, &unread) || unread == 0)
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

std::string run_output(const std::string &cmd)
{
    std::string out;
    FILE *f = popen(cmd.c_str(), "r");
    if (!f)
        return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    pclose(f);
    return out;
}

std::string temp_dir()
{
    char tmpl[] = "/tmp/lumi_payload_XXXXXX";
    const char *d = mkdtemp(tmpl);
    return d ? d : "/tmp";
}

pid_t start_logged(const std::vector<std::string> &args, const std::string &log)
{
    pid_t pid = fork();
    if (pid == 0) {
        FILE *f = fopen(log.c_str(), "w");
        if (f) {
            dup2(fileno(f), 1);
            dup2(fileno(f), 2);
        }
        std::vector<char *> argv;
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        // _exit skips the exit handlers and stdio buffers copied from the parent, which would
        // otherwise run or be written twice. It is reached when execvp fails.
        _exit(127);
    }
    return pid;
}
