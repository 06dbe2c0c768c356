// The system calls the stream client makes on its message socket, counted by
// wrappers of the socket functions in this program: what a run reads when the
// socket has nothing, many packets, or a stream that starts. The device here
// writes its bytes by hand, apart from the client's framing code.
#include <client/common/device_login.h>
#include <client/common/task_pool.h>
#include <client/device/flink_message.h>
#include <client/device/flink_tcp_client.h>

#include <support/test_support.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <functional>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <set>
#include <stdarg.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using test_support::wait_until;

namespace {

// The client's end of the connection: the local port its socket is bound to.
std::atomic<int> g_client_port{0};
std::atomic<int> g_reads{0};     // recv, read and recvmsg
std::atomic<int> g_ioctls{0};    // any ioctl
std::atomic<int> g_polls{0};     // poll and select
std::atomic<int> g_quickacks{0}; // setsockopt TCP_QUICKACK
std::atomic<int> g_looks{0};     // epoll_wait on any set: only the client's readiness set

// Every socket connected to this device port: reads per local port, and the
// end of the memory each read filled up to (the end of the reader's buffer).
std::atomic<int> g_device_port{0};
std::mutex g_device_mutex;
std::map<int, int> g_device_reads;
std::set<uintptr_t> g_buffer_ends;

void note_device_read(int fd, const void *buf, size_t n)
{
    const int port = g_device_port.load();
    if (port == 0 || fd < 0)
        return;
    sockaddr_storage a;
    socklen_t len = sizeof(a);
    if (getpeername(fd, reinterpret_cast<sockaddr *>(&a), &len) != 0 || a.ss_family != AF_INET ||
        ntohs(reinterpret_cast<sockaddr_in *>(&a)->sin_port) != port)
        return;
    len = sizeof(a);
    if (getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) != 0)
        return;
    std::lock_guard<std::mutex> lock(g_device_mutex);
    ++g_device_reads[ntohs(reinterpret_cast<sockaddr_in *>(&a)->sin_port)];
    g_buffer_ends.insert(reinterpret_cast<uintptr_t>(buf) + n);
}

int device_reads(int client_port)
{
    std::lock_guard<std::mutex> lock(g_device_mutex);
    return g_device_reads[client_port];
}

bool is_client_socket(int fd)
{
    const int port = g_client_port.load();
    if (port == 0 || fd < 0)
        return false;
    sockaddr_storage a;
    socklen_t len = sizeof(a);
    if (getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) != 0 || a.ss_family != AF_INET)
        return false;
    return ntohs(reinterpret_cast<sockaddr_in *>(&a)->sin_port) == port;
}

template <typename F>
F real(const char *name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

void reset_counts(int client_port)
{
    g_client_port = client_port;
    g_reads = 0;
    g_ioctls = 0;
    g_polls = 0;
    g_quickacks = 0;
    g_looks = 0;
}

} // namespace

extern "C" {

ssize_t recv(int fd, void *buf, size_t n, int flags)
{
    static const auto next = real<ssize_t (*)(int, void *, size_t, int)>("recv");
    if (is_client_socket(fd))
        ++g_reads;
    note_device_read(fd, buf, n);
    return next(fd, buf, n, flags);
}

ssize_t read(int fd, void *buf, size_t n)
{
    static const auto next = real<ssize_t (*)(int, void *, size_t)>("read");
    if (is_client_socket(fd))
        ++g_reads;
    return next(fd, buf, n);
}

ssize_t recvmsg(int fd, msghdr *msg, int flags)
{
    static const auto next = real<ssize_t (*)(int, msghdr *, int)>("recvmsg");
    if (is_client_socket(fd))
        ++g_reads;
    return next(fd, msg, flags);
}

int ioctl(int fd, unsigned long request, ...) noexcept
{
    static const auto next = real<int (*)(int, unsigned long, void *)>("ioctl");
    va_list args;
    va_start(args, request);
    void *arg = va_arg(args, void *);
    va_end(args);
    if (is_client_socket(fd))
        ++g_ioctls;
    return next(fd, request, arg);
}

int poll(pollfd *fds, nfds_t n, int timeout)
{
    static const auto next = real<int (*)(pollfd *, nfds_t, int)>("poll");
    for (nfds_t i = 0; i < n; ++i) {
        if (is_client_socket(fds[i].fd))
            ++g_polls;
    }
    return next(fds, n, timeout);
}

int epoll_wait(int epfd, epoll_event *events, int n, int timeout)
{
    static const auto next = real<int (*)(int, epoll_event *, int, int)>("epoll_wait");
    ++g_looks;
    return next(epfd, events, n, timeout);
}

int setsockopt(int fd, int level, int name, const void *value, socklen_t len) noexcept
{
    static const auto next = real<int (*)(int, int, int, const void *, socklen_t)>("setsockopt");
    if (level == IPPROTO_TCP && name == TCP_QUICKACK && is_client_socket(fd))
        ++g_quickacks;
    return next(fd, level, name, value, len);
}

// Allocations made on the scheduler's workers while counted: the same heap,
// only counted.
std::atomic<bool> g_count_allocations{false};
std::atomic<int> g_worker_allocations{0};

void *__libc_malloc(size_t n);

void *malloc(size_t n)
{
    if (g_count_allocations.load(std::memory_order_relaxed)) {
        char name[16] = {};
        if (prctl(PR_GET_NAME, name) == 0 && strncmp(name, "task_thread", 11) == 0)
            ++g_worker_allocations;
    }
    return __libc_malloc(n);
}

} // extern "C"

namespace {

constexpr uint32_t kToken = 777;

void put_u16(QByteArray &out, uint16_t v)
{
    out.append(char(v & 0xff)).append(char(v >> 8));
}

void put_u32(QByteArray &out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.append(char((v >> (8 * i)) & 0xff));
}

// "MKLF", length, JSON text and its NUL.
QByteArray message(const QJsonObject &o)
{
    const QByteArray text = QJsonDocument(o).toJson(QJsonDocument::Compact) + '\0';
    QByteArray out("MKLF", 4);
    put_u32(out, uint32_t(text.size()));
    return out + text;
}

// The packets of one main-stream key frame of channel 0: 36-byte frame header
// and payload, cut into pieces of at most fragment bytes, one packet each;
// len_error is added to the header's frame_len.
std::vector<QByteArray> frame_packet_list(uint32_t frame_no, const QByteArray &payload,
                                          int fragment, uint16_t &sequence, uint16_t serial,
                                          int len_error = 0)
{
    QByteArray frame;
    put_u32(frame, 0xAB010000u); // start code
    put_u32(frame, 1);           // I frame
    put_u32(frame, frame_no);
    put_u32(frame, 0);
    put_u32(frame, 0);
    put_u32(frame, uint32_t(payload.size() + len_error));
    put_u16(frame, 640);
    put_u16(frame, 360);
    frame.append(char(8)); // H.264
    frame.append(QByteArray(3, '\0'));
    put_u32(frame, frame_no * 3600);
    frame += payload;
    std::vector<QByteArray> packets;
    for (int pos = 0; pos < frame.size(); pos += fragment) {
        const int len = qMin(fragment, frame.size() - pos);
        const bool first = pos == 0;
        const bool last = pos + len >= frame.size();
        QByteArray out;
        out.append("SKLF", 4);
        put_u32(out, kToken);
        put_u16(out, sequence++);
        put_u16(out, uint16_t(len));
        put_u16(out, uint16_t((first ? 1u << 14 : 0) | (last ? 1u << 15 : 0))); // channel 0, main
        put_u32(out, 0);
        put_u16(out, serial);
        put_u16(out, 0);
        out.append(frame.constData() + pos, len);
        packets.push_back(out);
    }
    return packets;
}

QByteArray frame_packets(uint32_t frame_no, const QByteArray &payload, int fragment,
                         uint16_t &sequence, uint16_t serial)
{
    QByteArray out;
    for (const QByteArray &p : frame_packet_list(frame_no, payload, fragment, sequence, serial))
        out += p;
    return out;
}

QByteArray payload_of(uint32_t frame_no, int size)
{
    QByteArray p(size, '\0');
    for (int i = 0; i < size; ++i)
        p[i] = char((frame_no * 131 + uint32_t(i) * 7) & 0xff);
    return p;
}

bool write_all(int fd, const QByteArray &bytes)
{
    const char *p = bytes.constData();
    size_t left = size_t(bytes.size());
    while (left > 0) {
        const ssize_t n = ::send(fd, p, left, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        p += n;
        left -= size_t(n);
    }
    return true;
}

// One message the client sent, or an empty object when the peer went away.
QJsonObject read_client_message(int fd)
{
    uint8_t hdr[8];
    size_t got = 0;
    while (got < sizeof(hdr)) {
        const ssize_t n = ::recv(fd, hdr + got, sizeof(hdr) - got, 0);
        if (n <= 0)
            return {};
        got += size_t(n);
    }
    const uint32_t len =
        uint32_t(hdr[4]) | uint32_t(hdr[5]) << 8 | uint32_t(hdr[6]) << 16 | uint32_t(hdr[7]) << 24;
    if (memcmp(hdr, "MKLF", 4) != 0 || len > 65536)
        return {};
    QByteArray text(int(len), '\0');
    got = 0;
    while (got < len) {
        const ssize_t n = ::recv(fd, text.data() + got, len - got, 0);
        if (n <= 0)
            return {};
        got += size_t(n);
    }
    return QJsonDocument::fromJson(text.left(text.indexOf('\0'))).object();
}

// A listening socket on a system-chosen loopback port.
int listen_on_loopback(int backlog, uint16_t *port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(a);
    ::bind(fd, reinterpret_cast<sockaddr *>(&a), len);
    ::listen(fd, backlog);
    getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    *port = ntohs(a.sin_port);
    return fd;
}

// Takes the client's login and answers it; false when it was none.
bool answer_login(int fd)
{
    return read_client_message(fd).value("Command").toInt(-1) == 0 &&
           write_all(fd, message({{"Command", 0}, {"Result", 0}, {"UserToken", int(kToken)}}));
}

// Takes the client's messages up to its stream request; false when the
// connection ended first.
bool await_stream_request(int fd)
{
    for (;;) {
        const QJsonObject m = read_client_message(fd);
        if (m.isEmpty())
            return false;
        if (m.value("Command").toInt() == 5)
            return true;
    }
}

// A device on a system-chosen loopback port for one connection: it answers
// the login, and after the client's stream request runs what the test gives.
class hand_device
{
public:
    using stream_fn = std::function<void(int fd)>;

    explicit hand_device(stream_fn on_streams) : m_on_streams(std::move(on_streams))
    {
        m_listen = listen_on_loopback(4, &m_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~hand_device()
    {
        m_stop = true;
        ::shutdown(m_listen, SHUT_RDWR);
        if (m_fd >= 0)
            ::shutdown(m_fd, SHUT_RDWR);
        m_thread.join();
        ::close(m_listen);
        g_client_port = 0;
    }
    uint16_t port() const { return m_port; }
    bool stopping() const { return m_stop.load(); }
    std::atomic<bool> logged_in{false};

private:
    void serve()
    {
        const int fd = ::accept(m_listen, nullptr, nullptr);
        if (fd < 0)
            return;
        m_fd = fd;
        sockaddr_in peer = {};
        socklen_t len = sizeof(peer);
        getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &len);
        reset_counts(ntohs(peer.sin_port));
        if (answer_login(fd)) {
            logged_in = true;
            if (await_stream_request(fd))
                m_on_streams(fd);
        }
        // Hold the connection until the test ends; the client's heartbeats
        // are taken and dropped.
        while (!m_stop && !read_client_message(fd).isEmpty()) {
        }
        m_fd = -1;
        ::close(fd);
    }

    stream_fn m_on_streams;
    int m_listen = -1;
    std::atomic<int> m_fd{-1};
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

void point_login_at(uint16_t port)
{
    device_login_info login;
    login.DeviceIp = QHostAddress("127.0.0.1");
    login.FlinkPort = port;
    login.ChnNum = 4;
    device_login::set(login);
}

struct delivered
{
    QMutex mutex;
    std::vector<std::pair<uint32_t, QByteArray>> frames;
    int quickacks_at_first = -1;

    size_t count()
    {
        QMutexLocker lock(&mutex);
        return frames.size();
    }
};

std::unique_ptr<flink_tcp_client> open_client(delivered &d, bool ask_streams)
{
    auto client = std::make_unique<flink_tcp_client>(flink_client::STREAM_MODE_LIVE);
    client->set_frame_callback(
        [&d](const kuvo_frame_hdr *f, unsigned, flink_stream_id, void *) {
            QMutexLocker lock(&d.mutex);
            if (d.frames.empty())
                d.quickacks_at_first = g_quickacks.load();
            d.frames.emplace_back(
                f->frame_no, QByteArray(reinterpret_cast<const char *>(f + 1), int(f->frame_len)));
        },
        nullptr);
    if (ask_streams)
        client->post_request(flink_request(FLINK_CMD_SET_STREAMS, {{0, FLINK_MASK_MAIN}}, true));
    return client;
}

// Opens count connections asking for no stream; true once all are logged in.
bool open_logged_in(delivered &d, int count, std::vector<std::unique_ptr<flink_tcp_client>> *out)
{
    for (int i = 0; i < count; ++i)
        out->push_back(open_client(d, false));
    return wait_until(
        [&] {
            return std::all_of(out->begin(), out->end(), [](const auto &c) {
                return c->status() == flink_client::SESSION_LOGGED_IN;
            });
        },
        5000);
}

} // namespace

TEST(FlinkReceiveCalls, ASocketWithNothingToReadGetsNoReadOrIoctl)
{
    hand_device device([](int) {});
    point_login_at(device.port());
    delivered d;
    auto client = open_client(d, false);
    ASSERT_TRUE(
        wait_until([&] { return client->status() == flink_client::SESSION_LOGGED_IN; }, 5000));
    // The login answer is in; from here on the socket stays empty. Forty
    // runs, however the client looks for input: a poll of the socket or a
    // look at a readiness set.
    const int reads0 = g_reads, ioctls0 = g_ioctls, polls0 = g_polls, quick0 = g_quickacks;
    const int looks0 = g_looks;
    ASSERT_TRUE(wait_until([&] { return g_polls + g_looks - polls0 - looks0 >= 40; }, 10000))
        << "the client does not look for input";
    EXPECT_EQ(g_reads - reads0, 0);
    EXPECT_EQ(g_ioctls - ioctls0, 0);
    // The readiness is kept outside the socket: a run that finds nothing
    // makes no system call on it at all.
    EXPECT_EQ(g_polls - polls0, 0);
    EXPECT_GE(quick0, 1) << "after the login answer";
    EXPECT_EQ(g_quickacks - quick0, 0) << "nothing more while nothing comes";
    EXPECT_EQ(client->status(), flink_client::SESSION_LOGGED_IN);
}

// A device for many connections on a system-chosen loopback port, each
// served on a thread of its own by what the test gives, until it stops.
class many_device
{
public:
    using serve_fn = std::function<void(int fd)>;

    // connections: how many it accepts; 0 for any number.
    many_device(int connections, serve_fn serve) : m_serve(std::move(serve))
    {
        m_listen = listen_on_loopback(connections > 0 ? connections : 16, &m_port);
        m_acceptor = std::thread([this, connections] {
            for (int i = 0; connections == 0 || i < connections; ++i) {
                const int fd = ::accept(m_listen, nullptr, nullptr);
                if (fd < 0)
                    return;
                QMutexLocker lock(&m_mutex);
                m_fds.push_back(fd);
                m_threads.emplace_back([this, fd] { m_serve(fd); });
            }
        });
    }
    ~many_device() { stop(); }
    uint16_t port() const { return m_port; }
    bool stopping() const { return m_stop.load(); }
    // Ends every connection and waits for their threads.
    void stop()
    {
        if (m_stop.exchange(true))
            return;
        ::shutdown(m_listen, SHUT_RDWR);
        m_acceptor.join();
        {
            QMutexLocker lock(&m_mutex);
            for (int fd : m_fds)
                ::shutdown(fd, SHUT_RDWR);
        }
        for (std::thread &t : m_threads)
            t.join();
        for (int fd : m_fds)
            ::close(fd);
        ::close(m_listen);
    }

private:
    serve_fn m_serve;
    int m_listen = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    QMutex m_mutex;
    std::vector<int> m_fds;
    std::vector<std::thread> m_threads;
    std::thread m_acceptor;
};

// A device for many connections that answers each login and then only takes
// what the client sends (heartbeats), until the test ends.
class idle_device : public many_device
{
public:
    idle_device()
        : many_device(0, [](int fd) {
              if (!answer_login(fd))
                  return;
              while (!read_client_message(fd).isEmpty()) {
              }
          })
    {}
};

// Calls visit with the /proc folder of each of the scheduler's workers (the
// threads named after them).
void for_each_worker(const std::function<void(const QString &task)> &visit)
{
    DIR *dir = opendir("/proc/self/task");
    if (!dir)
        return;
    while (const dirent *e = readdir(dir)) {
        if (e->d_name[0] == '.')
            continue;
        const QString task = QString("/proc/self/task/%1/").arg(e->d_name);
        QFile comm(task + "comm");
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith("task_thread"))
            visit(task);
    }
    closedir(dir);
}

// How often the scheduler's workers came back from their wait so far: the
// pool's own count, which a worker blocked on a lock meanwhile does not add to.
uint64_t worker_wakeups()
{
    return task_pool::instance()->wakeups();
}

// Nine logged-in connections with nothing to read, as a 36-channel view
// between frames: their runs fall due together every 20 ms and one worker's
// wake-up serves them all, not one wake-up for each connection. Until a
// stream packet comes each run takes a look of its own at the readiness
// set, so the looks count the runs.
TEST(FlinkReceiveCalls, RunsThatFallDueTogetherShareOneWakeUp)
{
    constexpr int kConnections = 9;
    idle_device device;
    point_login_at(device.port());
    delivered d;
    std::vector<std::unique_ptr<flink_tcp_client>> clients;
    ASSERT_TRUE(open_logged_in(d, kConnections, &clients));
    // A few steps of the grid first: the pool learns that the runs are short.
    const int settle = g_looks;
    ASSERT_TRUE(wait_until([&] { return g_looks - settle >= 4 * kConnections; }, 5000));
    const uint64_t sleeps0 = worker_wakeups();
    const int looks0 = g_looks;
    ASSERT_TRUE(wait_until([&] { return g_looks - looks0 >= 40 * kConnections; }, 10000));
    const uint64_t sleeps = worker_wakeups() - sleeps0;
    const int runs = g_looks - looks0;
    // About one wake-up per step of nine runs; a loaded machine may call in
    // a second worker now and then.
    EXPECT_LE(sleeps, uint64_t(runs / 3)) << sleeps << " wake-ups for " << runs << " runs";
    for (const auto &c : clients)
        EXPECT_EQ(c->status(), flink_client::SESSION_LOGGED_IN);
}

// Logged-in connections with nothing to read and nothing to send, well before
// their first heartbeat: their runs allocate nothing.
TEST(FlinkReceiveCalls, IdleRunsAllocateNothing)
{
    constexpr int kConnections = 9;
    idle_device device;
    point_login_at(device.port());
    delivered d;
    std::vector<std::unique_ptr<flink_tcp_client>> clients;
    ASSERT_TRUE(open_logged_in(d, kConnections, &clients));
    // Until a stream packet comes each run looks at the readiness set
    // itself, so the looks count the runs.
    const int looks0 = g_looks;
    g_worker_allocations = 0;
    g_count_allocations = true;
    const bool ran = wait_until([&] { return g_looks - looks0 >= 10 * kConnections; }, 3000);
    g_count_allocations = false;
    ASSERT_TRUE(ran);
    const int runs = g_looks - looks0;
    EXPECT_LE(g_worker_allocations.load(), runs / 10)
        << g_worker_allocations.load() << " allocations in " << runs << " runs";
    for (const auto &c : clients)
        EXPECT_EQ(c->status(), flink_client::SESSION_LOGGED_IN);
}

// A burst larger than the socket's buffer, of packets cut at every size:
// every frame arrives byte for byte in a handful of reads, not several calls
// per packet.
TEST(FlinkReceiveCalls, ABurstOfPacketsIsReadInLargePieces)
{
    constexpr int kFrames = 120;
    constexpr int kFragment = 7000;
    std::vector<QByteArray> payloads;
    for (int i = 0; i < kFrames; ++i)
        payloads.push_back(payload_of(uint32_t(i), 500 + i * 211));
    QByteArray burst;
    uint16_t sequence = 40000;
    for (int i = 0; i < kFrames; ++i)
        burst += frame_packets(uint32_t(i), payloads[size_t(i)], kFragment, sequence, 1);
    int packets = 0;
    for (const QByteArray &p : payloads)
        packets += (p.size() + 36 + kFragment - 1) / kFragment;
    ASSERT_GT(burst.size(), 1200000);

    hand_device device([&](int fd) { write_all(fd, burst); });
    point_login_at(device.port());
    delivered d;
    auto client = open_client(d, true);
    ASSERT_TRUE(wait_until([&] { return d.count() == size_t(kFrames); }, 10000)) << d.count();
    {
        QMutexLocker lock(&d.mutex);
        for (int i = 0; i < kFrames; ++i) {
            EXPECT_EQ(d.frames[size_t(i)].first, uint32_t(i));
            EXPECT_EQ(d.frames[size_t(i)].second, payloads[size_t(i)]) << "frame " << i;
        }
    }
    // 1.2 MB in reads of up to a quarter MB, plus the login answer and
    // reads cut short by a socket buffer that runs dry: far fewer reads than
    // packets, however slowly a loaded machine lets the device write.
    EXPECT_LE(g_reads.load(), packets / 4) << packets << " packets";
    EXPECT_EQ(g_ioctls.load(), 0);
    EXPECT_EQ(client->status(), flink_client::SESSION_LOGGED_IN);
}

// A frame every 10 ms: acknowledgements are hurried while the login and the
// stream set wait for their first answer, and not once the stream runs.
TEST(FlinkReceiveCalls, QuickAcknowledgementsOnlyUntilTheStreamRuns)
{
    hand_device device([&device](int fd) {
        uint16_t sequence = 1;
        for (uint32_t n = 0; n < 100 && !device.stopping(); ++n) {
            if (!write_all(fd, frame_packets(n, payload_of(n, 3000), 16384, sequence, 1)))
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    point_login_at(device.port());
    delivered d;
    auto client = open_client(d, true);
    ASSERT_TRUE(wait_until([&] { return d.count() == 100; }, 10000)) << d.count();
    QMutexLocker lock(&d.mutex);
    EXPECT_GE(d.quickacks_at_first, 1);
    EXPECT_EQ(g_quickacks.load(), d.quickacks_at_first);
}

// Fragmented frames that arrive in one piece, with a fault inside one of them:
// what is delivered is what packet-by-packet reassembly delivers, whether the
// client joins the fragments where they lie or not. Every frame is a key
// frame of three or more packets; the faulty one is frame 1.
struct joined_case
{
    const char *name;
    // Changes frame 1's packets (sequence numbers already given).
    std::function<void(std::vector<QByteArray> &packets, uint16_t &sequence)> fault;
    int len_error; // added to frame 1's frame_len
    std::vector<uint32_t> delivered;
};

void set_u16(QByteArray &packet, int offset, uint16_t v)
{
    packet[offset] = char(v & 0xff);
    packet[offset + 1] = char(v >> 8);
}

class JoinedFrames : public ::testing::TestWithParam<joined_case>
{
};

TEST_P(JoinedFrames, DeliverWhatPacketReassemblyDelivers)
{
    const joined_case &c = GetParam();
    constexpr int kFragment = 4000;
    std::vector<QByteArray> payloads;
    QByteArray burst;
    uint16_t sequence = 65531; // the sequence wraps inside frame 1
    for (uint32_t n = 0; n < 4; ++n) {
        payloads.push_back(payload_of(n, 9000 + int(n) * 1111));
        std::vector<QByteArray> packets =
            frame_packet_list(n, payloads.back(), kFragment, sequence, 1, n == 1 ? c.len_error : 0);
        if (n == 1 && c.fault)
            c.fault(packets, sequence);
        for (const QByteArray &p : packets)
            burst += p;
    }
    hand_device device([&](int fd) { write_all(fd, burst); });
    point_login_at(device.port());
    delivered d;
    auto client = open_client(d, true);
    // Frame 3 comes last and is whole in every case.
    ASSERT_TRUE(wait_until(
        [&] {
            QMutexLocker lock(&d.mutex);
            return !d.frames.empty() && d.frames.back().first == 3;
        },
        10000));
    QMutexLocker lock(&d.mutex);
    std::vector<uint32_t> got;
    for (const auto &f : d.frames) {
        got.push_back(f.first);
        EXPECT_EQ(f.second, payloads[f.first]) << "frame " << f.first;
    }
    EXPECT_EQ(got, c.delivered);
    EXPECT_EQ(client->status(), flink_client::SESSION_LOGGED_IN);
}

INSTANTIATE_TEST_SUITE_P(
    FlinkReceiveCalls, JoinedFrames,
    ::testing::Values(
        joined_case{"Clean", {}, 0, {0, 1, 2, 3}},
        joined_case{"MiddleFragmentLost",
                    [](std::vector<QByteArray> &p, uint16_t &) { p.erase(p.begin() + 1); },
                    0,
                    {0, 2, 3}},
        joined_case{"LastFragmentLost",
                    [](std::vector<QByteArray> &p, uint16_t &) { p.pop_back(); },
                    0,
                    {0, 2, 3}},
        // The header promises one byte more than the fragments carry.
        joined_case{"FrameOneByteShort", {}, 1, {0, 2, 3}},
        joined_case{"FrameOneByteLong", {}, -1, {0, 2, 3}},
        // A continuation of the previous stream set.
        joined_case{"OldSerialInside",
                    [](std::vector<QByteArray> &p, uint16_t &) { set_u16(p[1], 18, 0); },
                    0,
                    {0, 2, 3}},
        // A packet of a channel that was not asked for sits between two
        // fragments and takes a sequence number.
        joined_case{"ForeignChannelBetween",
                    [](std::vector<QByteArray> &p, uint16_t &sequence) {
                        QByteArray foreign = p[1];
                        set_u16(foreign, 12, uint16_t(1 | 1u << 14)); // channel 1, first
                        for (size_t i = 1; i < p.size(); ++i) {
                            const uint16_t seq = uint16_t(uint8_t(p[i][8]) | uint8_t(p[i][9]) << 8);
                            set_u16(p[i], 8, uint16_t(seq + 1));
                        }
                        set_u16(foreign, 8, uint16_t(uint8_t(p[1][8]) | uint8_t(p[1][9]) << 8) - 1);
                        p.insert(p.begin() + 1, foreign);
                        ++sequence;
                    },
                    0,
                    {0, 2, 3}},
        // A first fragment where a continuation should be: the half-built
        // frame is given up and the new one starts there.
        joined_case{
            "FirstFlagInside",
            [](std::vector<QByteArray> &p, uint16_t &) { set_u16(p[1], 12, uint16_t(1u << 14)); },
            0,
            {0, 2, 3}}),
    [](const ::testing::TestParamInfo<joined_case> &info) { return std::string(info.param.name); });

namespace {

// A device for many connections that answers each login and, after the
// stream request, sends frames of two packets each, every packet in two
// writes: the second only after the client read the first (or after a
// while, should that read not come), so packets are cut across runs on every
// connection while the other connections' runs come in between.
class split_device
{
public:
    split_device(int connections, int frames, int fragment)
        : m_frames(frames), m_fragment(fragment),
          m_device(connections, [this](int fd) { serve(fd); })
    {
        g_device_port = m_device.port();
    }
    ~split_device()
    {
        m_device.stop();
        g_device_port = 0;
    }
    uint16_t port() const { return m_device.port(); }

private:
    void serve(int fd)
    {
        sockaddr_in peer = {};
        socklen_t len = sizeof(peer);
        getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &len);
        const int client_port = ntohs(peer.sin_port);
        if (!answer_login(fd) || !await_stream_request(fd))
            return;
        uint16_t sequence = 100;
        for (int n = 0; n < m_frames && !m_device.stopping(); ++n) {
            for (const QByteArray &packet :
                 frame_packet_list(uint32_t(n), payload_of(uint32_t(n), 2 * m_fragment - 500),
                                   m_fragment, sequence, 1)) {
                const int cut = packet.size() / 3;
                const int reads = device_reads(client_port);
                if (!write_all(fd, packet.left(cut)))
                    return;
                wait_until([&] { return m_device.stopping() || device_reads(client_port) > reads; },
                           2000);
                if (!write_all(fd, packet.mid(cut)))
                    return;
            }
        }
        while (!m_device.stopping() && !read_client_message(fd).isEmpty()) {
        }
    }

    const int m_frames;
    const int m_fragment;
    many_device m_device; // last: its threads serve with the members above
};

int worker_count()
{
    int n = 0;
    for_each_worker([&n](const QString &) { ++n; });
    return n;
}

} // namespace

// More connections than the scheduler has workers, each with packets cut
// across its runs: every frame still arrives whole and in order on its own
// connection, the connections read into their workers' buffers (not one
// buffer each), and between its runs a connection keeps no more than the
// start of the packet it waits for.
TEST(FlinkReceiveCalls, ConnectionsReadIntoTheirWorkersBuffers)
{
    constexpr int kConnections = 12;
    constexpr int kFrames = 12;
    constexpr int kFragment = 3000;
    {
        std::lock_guard<std::mutex> lock(g_device_mutex);
        g_device_reads.clear();
        g_buffer_ends.clear();
    }
    split_device device(kConnections, kFrames, kFragment);
    point_login_at(device.port());
    std::vector<std::unique_ptr<delivered>> got;
    std::vector<std::unique_ptr<flink_tcp_client>> clients;
    for (int i = 0; i < kConnections; ++i) {
        got.push_back(std::make_unique<delivered>());
        clients.push_back(open_client(*got.back(), true));
    }
    ASSERT_TRUE(wait_until(
        [&] {
            return std::all_of(got.begin(), got.end(),
                               [](const auto &d) { return d->count() >= size_t(kFrames); });
        },
        30000));
    const int workers = worker_count();
    ASSERT_GT(workers, 0);
    ASSERT_LT(workers, kConnections) << "the test needs more connections than workers";
    for (int c = 0; c < kConnections; ++c) {
        QMutexLocker lock(&got[size_t(c)]->mutex);
        const auto &frames = got[size_t(c)]->frames;
        ASSERT_EQ(frames.size(), size_t(kFrames)) << "connection " << c;
        for (int n = 0; n < kFrames; ++n) {
            EXPECT_EQ(frames[size_t(n)].first, uint32_t(n)) << "connection " << c;
            EXPECT_EQ(frames[size_t(n)].second, payload_of(uint32_t(n), 2 * kFragment - 500))
                << "connection " << c << " frame " << n;
        }
        EXPECT_EQ(clients[size_t(c)]->status(), flink_client::SESSION_LOGGED_IN);
        EXPECT_LE(clients[size_t(c)]->kept_input_bytes(), size_t(FLINK_STREAM_HDR_SIZE + kFragment))
            << "connection " << c;
    }
    // The cut packets did wait between runs.
    EXPECT_TRUE(std::any_of(clients.begin(), clients.end(),
                            [](const auto &c) { return c->kept_input_bytes() > 0; }));
    std::lock_guard<std::mutex> lock(g_device_mutex);
    EXPECT_GE(g_device_reads.size(), size_t(kConnections));
    EXPECT_LE(g_buffer_ends.size(), size_t(workers))
        << g_buffer_ends.size() << " receive buffers for " << kConnections << " connections";
}
