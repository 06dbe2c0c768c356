// The TCP receive path of the stream client, from the socket to the frame
// callback, against a minimal device on loopback that sends as fast as the
// socket takes (throughput) or at 36 channels x 4 Mbit/s (CPU cost). Each
// case measures a plain reader of the same device in the same run (a
// blocking recv loop on one connection before the client; an epoll loop over
// nine connections beside the client's nine, at the same time) and prints
// the client's cost as a multiple of it; beside it the same reader paced as
// the client's 20 ms runs, which takes the data after it waited in the socket
// as the client must.
#include <client/common/device_login.h>
#include <client/common/system_util.h>
#include <client/device/flink_message.h>
#include <client/device/flink_stream_header.h>
#include <client/device/flink_tcp_client.h>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint32_t kToken = 4242;
constexpr int kFragment = 16384;

bool read_exact(int fd, void *buf, size_t len)
{
    auto *p = static_cast<char *>(buf);
    while (len > 0) {
        const ssize_t n = ::recv(fd, p, len, 0);
        if (n <= 0)
            return false;
        p += n;
        len -= size_t(n);
    }
    return true;
}

bool write_all(int fd, const char *p, size_t len)
{
    while (len > 0) {
        const ssize_t n = ::send(fd, p, len, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        p += n;
        len -= size_t(n);
    }
    return true;
}

// Reads one "MKLF" message; false when the peer went away.
bool read_message(int fd, QJsonObject &out)
{
    uint32_t hdr[2];
    if (!read_exact(fd, hdr, sizeof(hdr)) || hdr[1] == 0 || hdr[1] > FLINK_MESSAGE_MAX_LEN)
        return false;
    QByteArray text(int(hdr[1]), '\0');
    if (!read_exact(fd, text.data(), hdr[1]))
        return false;
    out = QJsonDocument::fromJson(text.left(text.indexOf('\0'))).object();
    return true;
}

// The packets of one frame of frame_len payload bytes for channel 0..3.
QByteArray frame_packets(unsigned channel, uint32_t frame_no, uint32_t frame_len, uint16_t &seq)
{
    kuvo_frame_hdr f = {};
    f.start_code = KUVO_FRAME_STARTCODE;
    f.frame_type = KUVO_FRAME_I;
    f.frame_no = frame_no;
    f.frame_len = frame_len;
    f.codec_id = KUVO_CODEC_H264;
    QByteArray frame(reinterpret_cast<const char *>(&f), sizeof(f));
    frame.append(QByteArray(int(frame_len), char(frame_no)));
    QByteArray out;
    for (int pos = 0; pos < frame.size(); pos += kFragment) {
        const int len = std::min(kFragment, frame.size() - pos);
        flink_stream_header h = {};
        h.start_code = FLINK_STREAM_START_CODE;
        h.user_token = kToken;
        h.sequence = seq++;
        h.payload_length = uint16_t(len);
        h.stream_flags = flink_make_stream_flags(channel, FLINK_STREAM_MAIN, pos == 0,
                                                 pos + len >= frame.size());
        h.stream_serial = 1;
        out.append(reinterpret_cast<const char *>(&h), sizeof(h));
        out.append(frame.constData() + pos, len);
    }
    return out;
}

// A device that accepts connections, logs them in and, after their stream
// request, sends frames: back to back, or paced at bytes_per_sec each.
class bench_device
{
public:
    bench_device(int connections, uint32_t frame_len, double bytes_per_sec)
        : m_frame_len(frame_len), m_rate(bytes_per_sec)
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(a);
        ::bind(m_listen, reinterpret_cast<sockaddr *>(&a), len);
        ::listen(m_listen, 64);
        getsockname(m_listen, reinterpret_cast<sockaddr *>(&a), &len);
        m_port = ntohs(a.sin_port);
        m_acceptor = std::thread([this, connections] {
            for (int i = 0; i < connections; ++i) {
                const int fd = ::accept(m_listen, nullptr, nullptr);
                if (fd < 0)
                    return;
                m_threads.emplace_back([this, fd] { serve(fd); });
            }
        });
    }
    ~bench_device()
    {
        m_stop = true;
        ::shutdown(m_listen, SHUT_RDWR);
        ::close(m_listen);
        m_acceptor.join();
        for (std::thread &t : m_threads)
            t.join();
    }
    uint16_t port() const { return m_port; }
    double sender_cpu_sec() const { return m_sender_cpu.load() / 1e9; }
    void stop() { m_stop = true; }

private:
    void serve(int fd)
    {
        QJsonObject m;
        if (read_message(fd, m)) {
            QJsonObject reply{{"Command", 0}, {"Result", 0}, {"UserToken", int(kToken)}};
            const QByteArray msg =
                flink_build_message(QJsonDocument(reply).toJson(QJsonDocument::Compact));
            write_all(fd, msg.constData(), size_t(msg.size()));
            while (read_message(fd, m) && m.value("Command").toInt() != FLINK_CMD_SET_STREAMS) {
            }
            std::vector<unsigned> channels;
            for (const QJsonValue &v : m.value("Data").toObject().value("StreamConfig").toArray())
                channels.push_back(unsigned(v.toObject().value("Channel").toInt()));
            send_frames(fd, channels);
        }
        ::close(fd);
    }
    void send_frames(int fd, const std::vector<unsigned> &channels)
    {
        // Built once, so the device's own cost stays small: every frame is a
        // key frame and each batch starts with a first fragment, which the
        // client accepts whatever came before.
        uint16_t seq = 0;
        QByteArray batch;
        for (uint32_t frame_no = 0; frame_no < 4; ++frame_no) {
            for (unsigned c : channels)
                batch += frame_packets(c, frame_no, m_frame_len, seq);
        }
        int64_t counted = 0;
        const auto start = std::chrono::steady_clock::now();
        double sent = 0;
        while (!m_stop) {
            if (!write_all(fd, batch.constData(), size_t(batch.size())))
                return;
            sent += batch.size();
            timespec cpu;
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
            const int64_t now_ns = int64_t(cpu.tv_sec) * 1000000000 + cpu.tv_nsec;
            m_sender_cpu += now_ns - counted;
            counted = now_ns;
            if (m_rate > 0) {
                const auto due = start + std::chrono::duration<double>(sent / m_rate);
                std::this_thread::sleep_until(due);
            }
        }
    }

    uint32_t m_frame_len;
    double m_rate;
    int m_listen = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int64_t> m_sender_cpu{0};
    std::thread m_acceptor;
    std::vector<std::thread> m_threads;
};

int64_t thread_cpu_ns()
{
    timespec cpu;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
    return int64_t(cpu.tv_sec) * 1000000000 + cpu.tv_nsec;
}

bool send_json(int fd, const QJsonObject &o)
{
    const QByteArray msg = flink_build_message(QJsonDocument(o).toJson(QJsonDocument::Compact));
    return write_all(fd, msg.constData(), size_t(msg.size()));
}

// A reader with no protocol work: logs in and asks for four channels from
// first_channel, then only takes bytes. -1 when the device did not answer.
int plain_connect(uint16_t port, unsigned first_channel)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    const int rcvbuf = 1048576; // as the client's socket
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof(rcvbuf));
    QJsonObject reply;
    QJsonArray config;
    for (unsigned i = 0; i < 4; ++i)
        config.append(QJsonObject{{"Channel", int(first_channel + i)}});
    if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof(a)) != 0 ||
        !send_json(fd, {{"Command", 0}}) || !read_message(fd, reply) ||
        !send_json(fd, {{"Command", int(FLINK_CMD_SET_STREAMS)},
                        {"Data", QJsonObject{{"StreamConfig", config}}}})) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// What the threads of one side of a paired run spent: run time in
// nanoseconds (schedstat) and voluntary context switches, that is, the times
// they went to sleep and so were woken again.
struct thread_usage
{
    double cpu_sec = 0;
    double sleeps = 0;
};

bool add_thread_usage(const std::string &task_dir, thread_usage &out)
{
    FILE *f = fopen((task_dir + "/schedstat").c_str(), "r");
    if (!f)
        return false;
    unsigned long long run_ns = 0;
    const bool ok = fscanf(f, "%llu", &run_ns) == 1;
    fclose(f);
    if (!ok)
        return false;
    out.cpu_sec += double(run_ns) / 1e9;
    f = fopen((task_dir + "/status").c_str(), "r");
    if (!f)
        return true;
    char line[256];
    unsigned long long n = 0;
    while (fgets(line, sizeof(line), f)) {
        if (sscanf(line, "voluntary_ctxt_switches: %llu", &n) == 1)
            out.sleeps += double(n);
    }
    fclose(f);
    return true;
}

// The threads of this process whose name starts with prefix.
thread_usage usage_of_named_threads(const char *prefix)
{
    thread_usage out;
    DIR *dir = opendir("/proc/self/task");
    if (!dir)
        return out;
    while (const dirent *e = readdir(dir)) {
        if (e->d_name[0] == '.')
            continue;
        const std::string task_dir = std::string("/proc/self/task/") + e->d_name;
        char name[64] = {};
        if (FILE *f = fopen((task_dir + "/comm").c_str(), "r")) {
            if (!fgets(name, sizeof(name), f))
                name[0] = '\0';
            fclose(f);
        }
        if (strncmp(name, prefix, strlen(prefix)) == 0)
            add_thread_usage(task_dir, out);
    }
    closedir(dir);
    return out;
}

thread_usage usage_of_thread(pid_t tid)
{
    thread_usage out;
    add_thread_usage("/proc/self/task/" + std::to_string(tid), out);
    return out;
}

constexpr size_t kPlainChunk = 262144;

// Bytes a plain reader took and the CPU its thread spent, in a window
// that starts after warm_bytes.
struct plain_figures
{
    double bytes = 0;
    double cpu_sec = 0;
    double sender_sec = 0; // the device's sending thread in the same window
    double secs = 0;
};

// One recv loop on one connection: blocking, or paced as the client's runs
// are (every 20 ms, what the socket holds in reads of the same size, no more
// than 64 of them), with no protocol work either way.
plain_figures plain_recv_loop(const bench_device &device, double seconds, bool paced = false)
{
    plain_figures out;
    const int fd = plain_connect(device.port(), 0);
    if (fd < 0)
        return out;
    std::vector<char> buf(kPlainChunk);
    const auto read_for = [&](double secs, double &bytes) {
        const auto start = std::chrono::steady_clock::now();
        const auto end = start + std::chrono::duration<double>(secs);
        auto due = start;
        while (std::chrono::steady_clock::now() < end) {
            if (!paced) {
                const ssize_t n = ::recv(fd, buf.data(), buf.size(), 0);
                if (n <= 0)
                    return;
                bytes += double(n);
                continue;
            }
            due += std::chrono::milliseconds(20);
            std::this_thread::sleep_until(due);
            for (int reads = 0; reads < 64; ++reads) {
                const ssize_t n = ::recv(fd, buf.data(), buf.size(), MSG_DONTWAIT);
                if (n <= 0)
                    break;
                bytes += double(n);
                if (size_t(n) < buf.size())
                    break;
            }
        }
    };
    double warm = 0;
    read_for(0.3, warm);
    const int64_t cpu0 = thread_cpu_ns();
    const double sender0 = device.sender_cpu_sec();
    const auto t0 = std::chrono::steady_clock::now();
    read_for(seconds, out.bytes);
    out.cpu_sec = double(thread_cpu_ns() - cpu0) / 1e9;
    out.sender_sec = device.sender_cpu_sec() - sender0;
    out.secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ::close(fd);
    return out;
}

void point_login_at(uint16_t port, int channels)
{
    device_login_info login;
    login.DeviceIp = QHostAddress("127.0.0.1");
    login.FlinkPort = port;
    login.ChnNum = channels;
    device_login::set(login);
}

struct counters
{
    std::atomic<uint64_t> bytes{0};
    std::atomic<uint64_t> frames{0};
};

std::unique_ptr<flink_tcp_client> open_client(counters &c, unsigned first_channel)
{
    auto client = std::make_unique<flink_tcp_client>(flink_client::STREAM_MODE_LIVE);
    client->set_frame_callback(
        [&c](const kuvo_frame_hdr *f, unsigned, flink_stream_id, void *) {
            c.bytes += f->frame_len + KUVO_FRAME_HDR_SIZE;
            c.frames += 1;
        },
        nullptr);
    flink_stream_map map;
    for (unsigned i = 0; i < 4; ++i)
        map[first_channel + i] = FLINK_MASK_MAIN;
    client->post_request(flink_request(FLINK_CMD_SET_STREAMS, map, true));
    return client;
}

// One connection, one worker: frames back to back. Argument: frame payload
// bytes (8000 travels in one packet, 60000 in four fragments). The figures
// are CPU per received MB, each side measured by the run time of its own
// threads (the plain loop's thread; the scheduler's workers) over 2 s, the
// client's beside a plain recv loop's ("x_plain").
//
// On loopback the kernel's TCP work of both ends runs in whichever thread
// comes along: a reader that drains a full window (the client reads what
// 20 ms brought) sends the window update and, in that same call, transmits
// what the blocked sender had queued, while a reader that never lets the
// window close leaves that work to the sender. So the device's sending
// thread is measured too ("*_sender_us/MB"), and "x_pair" compares what
// each reader and its sender spent together per MB: on one machine it is
// the same data through the same stack, only the split differs. A third
// reader, as plain but paced as the client's runs ("x_paced"), takes the
// data after it waited in the socket, as the client must: what the client
// costs beyond it is its own work.
void BM_TcpReceiveThroughput(benchmark::State &state)
{
    const uint32_t frame_len = uint32_t(state.range(0));
    for (auto _ : state) {
        plain_figures plain, paced;
        {
            bench_device device(1, frame_len, 0);
            plain = plain_recv_loop(device, 2.0);
            device.stop();
        }
        {
            bench_device device(1, frame_len, 0);
            paced = plain_recv_loop(device, 2.0, true);
            device.stop();
        }
        bench_device device(1, frame_len, 0);
        point_login_at(device.port(), 4);
        counters c;
        auto client = open_client(c, 0);
        // Measure a steady stretch after the login.
        while (c.frames.load() < 100)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const thread_usage client0 = usage_of_named_threads("task_thread");
        const double sender0 = device.sender_cpu_sec();
        const uint64_t b0 = c.bytes, f0 = c.frames;
        const auto t0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const thread_usage client1 = usage_of_named_threads("task_thread");
        const double sender = device.sender_cpu_sec() - sender0;
        const double secs =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const double cpu = client1.cpu_sec - client0.cpu_sec;
        const double mb = double(c.bytes - b0) / 1e6;
        const double plain_mb = plain.bytes / 1e6;
        state.SetIterationTime(secs);
        state.counters["MB/s"] = mb / secs;
        state.counters["frames/s"] = double(c.frames - f0) / secs;
        const double client_us = mb > 0 ? 1e6 * cpu / mb : 0;
        const double plain_us = plain_mb > 0 ? 1e6 * plain.cpu_sec / plain_mb : 0;
        const double client_sender_us = mb > 0 ? 1e6 * sender / mb : 0;
        const double plain_sender_us = plain_mb > 0 ? 1e6 * plain.sender_sec / plain_mb : 0;
        state.counters["client_cpu_us/MB"] = client_us;
        state.counters["plain_cpu_us/MB"] = plain_us;
        state.counters["client_sender_us/MB"] = client_sender_us;
        state.counters["plain_sender_us/MB"] = plain_sender_us;
        state.counters["plain_MB/s"] = plain.secs > 0 ? plain_mb / plain.secs : 0;
        state.counters["x_plain"] = plain_us > 0 ? client_us / plain_us : 0;
        const double paced_mb = paced.bytes / 1e6;
        const double paced_us = paced_mb > 0 ? 1e6 * paced.cpu_sec / paced_mb : 0;
        const double paced_sender_us = paced_mb > 0 ? 1e6 * paced.sender_sec / paced_mb : 0;
        state.counters["paced_cpu_us/MB"] = paced_us;
        state.counters["paced_sender_us/MB"] = paced_sender_us;
        state.counters["paced_MB/s"] = paced.secs > 0 ? paced_mb / paced.secs : 0;
        state.counters["x_paced"] = paced_us > 0 ? client_us / paced_us : 0;
        state.counters["x_pair"] = plain_us + plain_sender_us > 0 ? (client_us + client_sender_us) /
                                                                        (plain_us + plain_sender_us)
                                                                  : 0;
        device.stop();
        client.reset();
    }
}
BENCHMARK(BM_TcpReceiveThroughput)
    ->Arg(8000)
    ->Arg(60000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The epoll loop of the anchor on a thread of its own, over connections
// plain readers of four channels each, until stopped. Paced: it looks every
// 20 ms, as the client's runs come, and reads what each ready socket holds.
class epoll_anchor
{
public:
    epoll_anchor(uint16_t port, int connections, bool paced = false) : m_paced(paced)
    {
        m_ep = epoll_create1(0);
        for (int i = 0; i < connections; ++i) {
            const int fd = plain_connect(port, unsigned(i * 4));
            if (fd < 0)
                break;
            epoll_event ev = {};
            ev.events = EPOLLIN;
            ev.data.fd = fd;
            epoll_ctl(m_ep, EPOLL_CTL_ADD, fd, &ev);
            m_fds.push_back(fd);
        }
        m_ok = int(m_fds.size()) == connections;
        m_thread = std::thread([this] { run(); });
        while (m_tid.load() == 0)
            std::this_thread::yield();
    }
    ~epoll_anchor()
    {
        m_stop = true;
        m_thread.join();
        for (int fd : m_fds)
            ::close(fd);
        ::close(m_ep);
    }
    bool ok() const { return m_ok; }
    pid_t tid() const { return m_tid.load(); }
    uint64_t bytes() const { return m_bytes.load(); }

private:
    void run()
    {
        m_tid = pid_t(syscall(SYS_gettid));
        std::vector<char> buf(kPlainChunk);
        epoll_event events[16];
        auto due = std::chrono::steady_clock::now();
        while (!m_stop) {
            if (m_paced) {
                due += std::chrono::milliseconds(20);
                std::this_thread::sleep_until(due);
            }
            const int n = epoll_wait(m_ep, events, 16, m_paced ? 0 : 100);
            for (int i = 0; i < n; ++i) {
                for (int reads = 0; reads < (m_paced ? 64 : 1); ++reads) {
                    const ssize_t got =
                        ::recv(events[i].data.fd, buf.data(), buf.size(), MSG_DONTWAIT);
                    if (got <= 0)
                        break;
                    m_bytes += uint64_t(got);
                    if (size_t(got) < buf.size())
                        break;
                }
            }
        }
    }

    const bool m_paced;
    int m_ep = -1;
    std::vector<int> m_fds;
    bool m_ok = false;
    std::atomic<bool> m_stop{false};
    std::atomic<pid_t> m_tid{0};
    std::atomic<uint64_t> m_bytes{0};
    std::thread m_thread;
};

double median_of(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// 36 live channels at 4 Mbit/s (25 frames/s of 20000 bytes) on 9 connections,
// beside an epoll loop over nine plain connections to the same device. Both
// sides receive at the same time for the whole run, so both meet the same
// load, and each side is measured by the run time of its own threads: the
// scheduler's workers (every client run, idle or not) and the loop's thread.
// A third side, the same epoll loop paced as the client's runs ("x_paced"),
// takes the data after it waited in the sockets, as the client must.
// Windows of kWindowSec; the figures are the medians over the windows
// ("x_epoll" the median of the windows' ratios), with the smallest and
// largest ratio and the ratio of the totals beside them. "*_sleeps/s" counts
// how often a side's threads went to sleep, that is, its wake-ups.
void BM_Live36ChannelsCpu(benchmark::State &state)
{
    constexpr int kConnections = 9;
    constexpr int kWindows = 5;
    constexpr double kWindowSec = 4.0;
    constexpr uint32_t kFrameLen = 20000 - KUVO_FRAME_HDR_SIZE;
    const double per_connection = 4 * 4e6 / 8; // four channels of 4 Mbit/s
    for (auto _ : state) {
        bench_device device(3 * kConnections, kFrameLen, per_connection);
        point_login_at(device.port(), 36);
        epoll_anchor anchor(device.port(), kConnections);
        epoll_anchor paced(device.port(), kConnections, true);
        if (!anchor.ok() || !paced.ok()) {
            state.SkipWithError("the device did not answer the plain readers");
            return;
        }
        counters c;
        std::vector<std::unique_ptr<flink_tcp_client>> clients;
        for (int i = 0; i < kConnections; ++i)
            clients.push_back(open_client(c, unsigned(i * 4)));
        while (c.frames.load() < 36 * 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));

        std::vector<double> client_pct, epoll_pct, ratios, paced_pct, paced_ratios;
        double client_total = 0, epoll_total = 0, client_sleeps = 0, epoll_sleeps = 0;
        double secs_total = 0;
        const uint64_t b0 = c.bytes, f0 = c.frames, e0 = anchor.bytes();
        for (int w = 0; w < kWindows; ++w) {
            const thread_usage client0 = usage_of_named_threads("task_thread");
            const thread_usage epoll0 = usage_of_thread(anchor.tid());
            const thread_usage paced0 = usage_of_thread(paced.tid());
            const auto t0 = std::chrono::steady_clock::now();
            std::this_thread::sleep_for(std::chrono::duration<double>(kWindowSec));
            const thread_usage client1 = usage_of_named_threads("task_thread");
            const thread_usage epoll1 = usage_of_thread(anchor.tid());
            const thread_usage paced1 = usage_of_thread(paced.tid());
            const double secs =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            const double cc = client1.cpu_sec - client0.cpu_sec;
            const double ec = epoll1.cpu_sec - epoll0.cpu_sec;
            client_pct.push_back(100.0 * cc / secs);
            epoll_pct.push_back(100.0 * ec / secs);
            ratios.push_back(ec > 0 ? cc / ec : 0);
            const double pc = paced1.cpu_sec - paced0.cpu_sec;
            paced_pct.push_back(100.0 * pc / secs);
            paced_ratios.push_back(pc > 0 ? cc / pc : 0);
            client_total += cc;
            epoll_total += ec;
            client_sleeps += client1.sleeps - client0.sleeps;
            epoll_sleeps += epoll1.sleeps - epoll0.sleeps;
            secs_total += secs;
        }
        const uint64_t bytes = c.bytes - b0, frames = c.frames - f0;
        const uint64_t epoll_bytes = anchor.bytes() - e0;
        device.stop();
        clients.clear();
        state.SetIterationTime(secs_total);
        state.counters["MB/s"] = double(bytes) / 1e6 / secs_total;
        state.counters["frames/s"] = double(frames) / secs_total;
        state.counters["epoll_MB/s"] = double(epoll_bytes) / 1e6 / secs_total;
        state.counters["client_cpu_%"] = median_of(client_pct);
        state.counters["epoll_cpu_%"] = median_of(epoll_pct);
        state.counters["client_sleeps/s"] = client_sleeps / secs_total;
        state.counters["epoll_sleeps/s"] = epoll_sleeps / secs_total;
        state.counters["paced_cpu_%"] = median_of(paced_pct);
        state.counters["x_paced"] = median_of(paced_ratios);
        state.counters["x_epoll"] = median_of(ratios);
        state.counters["x_epoll_min"] = *std::min_element(ratios.begin(), ratios.end());
        state.counters["x_epoll_max"] = *std::max_element(ratios.begin(), ratios.end());
        state.counters["x_epoll_total"] = epoll_total > 0 ? client_total / epoll_total : 0;
    }
}
BENCHMARK(BM_Live36ChannelsCpu)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Main streams of the stand-in recorder (its own process, port in
// LUMI_FLINK_RECORDER_PORT, packets of LUMI_FLINK_FRAGMENT bytes at most) on
// the live view's four channels per connection, for 10 s; run under strace
// by bench/flink_receive_syscalls.sh to count the system calls on the stream
// sockets per received packet. Argument: channels.
void BM_RecorderStream(benchmark::State &state)
{
    const int port = qEnvironmentVariableIntValue("LUMI_FLINK_RECORDER_PORT");
    const int fragment = qEnvironmentVariableIsSet("LUMI_FLINK_FRAGMENT")
                             ? qEnvironmentVariableIntValue("LUMI_FLINK_FRAGMENT")
                             : 16384;
    if (port <= 0 || fragment <= 0) {
        state.SkipWithError("LUMI_FLINK_RECORDER_PORT is not set");
        return;
    }
    const int channels = int(state.range(0));
    for (auto _ : state) {
        point_login_at(uint16_t(port), std::max(channels, 4));
        std::atomic<uint64_t> packets{0}, frames{0};
        std::vector<std::unique_ptr<flink_tcp_client>> clients;
        for (int first = 0; first < channels; first += 4) {
            auto client = std::make_unique<flink_tcp_client>(flink_client::STREAM_MODE_LIVE);
            client->set_frame_callback(
                [&, fragment](const kuvo_frame_hdr *f, unsigned, flink_stream_id, void *) {
                    const uint64_t bytes = uint64_t(f->frame_len) + KUVO_FRAME_HDR_SIZE;
                    packets += (bytes + uint64_t(fragment) - 1) / uint64_t(fragment);
                    frames += 1;
                },
                nullptr);
            flink_stream_map map;
            for (int c = first; c < std::min(channels, first + 4); ++c)
                map[unsigned(c)] = FLINK_MASK_MAIN;
            client->post_request(flink_request(FLINK_CMD_SET_STREAMS, map, true));
            clients.push_back(std::move(client));
        }
        const auto t0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(10));
        clients.clear();
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        state.counters["packets"] = double(packets.load());
        state.counters["frames"] = double(frames.load());
    }
}
BENCHMARK(BM_RecorderStream)
    ->Arg(1)
    ->Arg(16)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void quiet(QtMsgType type, const QMessageLogContext &, const QString &msg)
{
    if (type != QtDebugMsg)
        fprintf(stderr, "%s\n", qPrintable(msg));
}

} // namespace

int main(int argc, char **argv)
{
    qInstallMessageHandler(quiet);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
