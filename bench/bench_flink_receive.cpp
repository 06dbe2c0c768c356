// The TCP receive path of the stream client, from the socket to the frame
// callback, against a minimal device on loopback that sends as fast as the
// socket takes (throughput) or at 36 channels x 4 Mbit/s (CPU cost).
#include <client/app/device_login.h>
#include <client/app/system_util.h>
#include <client/device/flink_message.h>
#include <client/device/flink_stream_header.h>
#include <client/device/flink_tcp_client.h>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <memory>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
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

double process_cpu_sec()
{
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// One connection, one worker: frames back to back. Argument: frame payload
// bytes (8000 travels in one packet, 60000 in four fragments).
void BM_TcpReceiveThroughput(benchmark::State &state)
{
    const uint32_t frame_len = uint32_t(state.range(0));
    for (auto _ : state) {
        bench_device device(1, frame_len, 0);
        point_login_at(device.port(), 4);
        counters c;
        auto client = open_client(c, 0);
        // Measure a steady stretch after the login.
        while (c.frames.load() < 100)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const uint64_t b0 = c.bytes, f0 = c.frames;
        const auto t0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const double secs =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(secs);
        state.counters["MB/s"] = double(c.bytes - b0) / 1e6 / secs;
        state.counters["frames/s"] = double(c.frames - f0) / secs;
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

// 36 live channels at 4 Mbit/s (25 frames/s of 20000 bytes) on 9 connections:
// the CPU the client spends, in per cent of one core.
void BM_Live36ChannelsCpu(benchmark::State &state)
{
    constexpr int kConnections = 9;
    constexpr uint32_t kFrameLen = 20000 - KUVO_FRAME_HDR_SIZE;
    const double per_connection = 4 * 4e6 / 8; // four channels of 4 Mbit/s
    for (auto _ : state) {
        bench_device device(kConnections, kFrameLen, per_connection);
        point_login_at(device.port(), 36);
        counters c;
        std::vector<std::unique_ptr<flink_tcp_client>> clients;
        for (int i = 0; i < kConnections; ++i)
            clients.push_back(open_client(c, unsigned(i * 4)));
        while (c.frames.load() < 36 * 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const double cpu0 = process_cpu_sec();
        const double sender0 = device.sender_cpu_sec();
        const uint64_t b0 = c.bytes, f0 = c.frames;
        const auto t0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(4));
        const double secs =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const double cpu = process_cpu_sec() - cpu0;
        const double sender_share = device.sender_cpu_sec() - sender0;
        const uint64_t bytes = c.bytes - b0, frames = c.frames - f0;
        device.stop();
        clients.clear();
        state.SetIterationTime(secs);
        state.counters["MB/s"] = double(bytes) / 1e6 / secs;
        state.counters["frames/s"] = double(frames) / secs;
        // The device's own sending is not the client's cost.
        state.counters["client_cpu_%"] = 100.0 * std::max(0.0, cpu - sender_share) / secs;
        state.counters["process_cpu_%"] = 100.0 * cpu / secs;
    }
}
BENCHMARK(BM_Live36ChannelsCpu)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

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
