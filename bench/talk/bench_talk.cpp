// CPU time of two-way talk per second of talk, against GStreamer's ONVIF RTSP
// server (its own process, not counted). The capture is the clock-paced file
// source, so the figures hold the work of the talk path, not of a sound
// server. Counters:
// - cpu_pct_of_core: the whole process while the talk runs, every thread.
// - send_side_pct: the scheduler's workers, which run nothing but the 40 ms
//   capture task here: their wake-ups, the capture read, the G.711 coding
//   and the back channel's send (with the kernel's loopback work that the
//   send does on the sending thread). Goal < 0.5.
// - session_pct: the rest, mostly the RTSP client's thread, which waits in
//   10 ms steps and receives the camera's video and sound that the talk
//   session carries (the receive side, not the send side).
// - worker_wakeups_per_run: times a worker went to sleep per capture run
//   (voluntary context switches of all workers / runs); 1 is the least.
// - capture_threads_cpu_pct: the workers that read the capture at least once.
#include <client/common/device_login.h>
#include <client/rtsp/rtsp_talking.h>
#include <platform/sound/g711.h>
#include <platform/sound/pcm_capture_file.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>
#include <dirent.h>
#include <fstream>
#include <map>
#include <mutex>
#include <pthread.h>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

double process_cpu_s()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double thread_cpu_s(pthread_t thread)
{
    clockid_t id;
    timespec ts{};
    if (pthread_getcpuclockid(thread, &id) != 0 || clock_gettime(id, &ts) != 0)
        return 0;
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// CPU time (ns, from the scheduler's own count) and voluntary context
// switches of this process's threads, split into the task workers and the rest.
struct thread_split
{
    double workers_s = 0;
    double others_s = 0;
    double worker_sleeps = 0;
};

thread_split read_threads()
{
    thread_split t;
    DIR *dir = opendir("/proc/self/task");
    if (!dir)
        return t;
    while (dirent *e = readdir(dir)) {
        if (e->d_name[0] == '.')
            continue;
        const std::string base = std::string("/proc/self/task/") + e->d_name;
        std::string comm;
        std::getline(std::ifstream(base + "/comm"), comm);
        double run_ns = 0;
        std::ifstream(base + "/schedstat") >> run_ns;
        const bool worker = comm.rfind("task_thread", 0) == 0;
        (worker ? t.workers_s : t.others_s) += run_ns / 1e9;
        if (!worker)
            continue;
        std::ifstream status(base + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                t.worker_sleeps += std::stod(line.substr(line.find(':') + 1));
        }
    }
    closedir(dir);
    return t;
}

// The threads that read the capture, with their CPU time at the first read:
// the scheduler workers that run the capture task, and nothing else there.
struct cpu_meter
{
    std::mutex mutex;
    std::map<pthread_t, double> baseline;

    void seen()
    {
        const pthread_t self = pthread_self();
        std::lock_guard<std::mutex> lock(mutex);
        if (!baseline.count(self))
            baseline[self] = thread_cpu_s(self);
    }
    double used()
    {
        std::lock_guard<std::mutex> lock(mutex);
        double total = 0;
        for (const auto &t : baseline)
            total += thread_cpu_s(t.first) - t.second;
        return total;
    }
};

class metered_capture final : public sound::pcm_capture
{
public:
    metered_capture(const std::string &path, cpu_meter *meter) : m_file(path), m_meter(meter) {}
    bool open() override { return m_file.open(); }
    bool set_format(unsigned rate, unsigned period, unsigned periods) override
    {
        return m_file.set_format(rate, period, periods);
    }
    bool start() override { return m_file.start(); }
    long read(int16_t *out, size_t max_frames) override
    {
        m_meter->seen();
        return m_file.read(out, max_frames);
    }
    void close() override { m_file.close(); }

private:
    sound::pcm_capture_file m_file;
    cpu_meter *m_meter;
};

class talk_server
{
public:
    explicit talk_server(const QString &out)
    {
        m_proc.setProgram("/usr/bin/python3");
        m_proc.setArguments({TALK_ONVIF_SERVER_SCRIPT, "--out", out});
        m_proc.start();
        QElapsedTimer t;
        t.start();
        // A loaded machine may take seconds to start Python and GStreamer:
        // wait the whole time while the server runs.
        while (m_port == 0 && t.elapsed() < 20000 && m_proc.state() != QProcess::NotRunning) {
            m_proc.waitForReadyRead(200);
            while (m_proc.canReadLine()) {
                const QByteArray line = m_proc.readLine().trimmed();
                if (line.startsWith("PORT "))
                    m_port = line.mid(5).toInt();
            }
        }
    }
    ~talk_server()
    {
        m_proc.kill();
        m_proc.waitForFinished(10000);
    }
    int port() const { return m_port; }

private:
    QProcess m_proc;
    int m_port = 0;
};

void BM_TalkSendSide(benchmark::State &state)
{
    const int talk_ms = int(state.range(0));
    QTemporaryDir dir;
    const QString tone = dir.filePath("tone.raw");
    {
        QFile f(tone);
        f.open(QIODevice::WriteOnly);
        for (int i = 0; i < 8000; ++i) {
            const int16_t v = int16_t(std::lround(8000 * std::sin(2 * M_PI * 500.0 * i / 8000)));
            f.write(reinterpret_cast<const char *>(&v), 2);
        }
    }
    for (auto _ : state) {
        const QString out = dir.filePath("backchannel.raw");
        QFile::remove(out);
        talk_server server(out);
        if (server.port() == 0) {
            state.SkipWithError("GStreamer's ONVIF server did not start");
            return;
        }
        device_login_info login;
        login.DeviceIp = QHostAddress(QHostAddress::LocalHost);
        login.RtspPort = server.port();
        device_login::set(login);

        cpu_meter meter;
        const std::string path = tone.toStdString();
        rtsp_talking talk(
            [path, &meter] { return std::make_unique<metered_capture>(path, &meter); });
        QElapsedTimer clock;
        clock.start();
        const double process0 = process_cpu_s();
        const thread_split threads0 = read_threads();
        if (!talk.start(0)) {
            state.SkipWithError("talk did not start");
            return;
        }
        // The GUI thread only handles the session's events, as in the program:
        // an event loop that wakes for them, not a polling loop of its own
        // that the process's figure would count.
        QEventLoop loop;
        QTimer::singleShot(talk_ms, &loop, &QEventLoop::quit);
        loop.exec();
        const double cpu = meter.used();
        const double process_cpu = process_cpu_s() - process0;
        const thread_split threads1 = read_threads();
        const double seconds = double(clock.elapsed()) / 1000.0;
        talk.stop();
        QFile f(out);
        const double blocks = f.open(QIODevice::ReadOnly) ? double(f.size()) / 640.0 : 0;
        state.SetIterationTime(seconds);
        state.counters["cpu_pct_of_core"] = process_cpu / seconds * 100.0;
        state.counters["cpu_ms_per_talk_s"] = process_cpu / seconds * 1000.0;
        state.counters["capture_threads_cpu_pct"] = cpu / seconds * 100.0;
        state.counters["send_side_pct"] = (threads1.workers_s - threads0.workers_s) / seconds * 100;
        state.counters["session_pct"] = (threads1.others_s - threads0.others_s) / seconds * 100;
        const double runs = seconds * 1000.0 / audio_recorder::kIntervalMs;
        state.counters["worker_wakeups_per_run"] =
            (threads1.worker_sleeps - threads0.worker_sleeps) / runs;
        state.counters["blocks_sent_per_s"] = blocks / seconds;
    }
}
BENCHMARK(BM_TalkSendSide)->Arg(10000)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// The coding alone: one second of talk (8000 samples) into u-law, as the
// recorder does it in 25 blocks.
void BM_CodeOneSecond(benchmark::State &state)
{
    std::vector<short> samples(8000);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = short(std::lround(9000 * std::sin(2 * M_PI * 500.0 * double(i) / 8000)));
    std::vector<unsigned char> out(320);
    g711_state *coder = g711_init(nullptr, 1);
    for (auto _ : state) {
        for (size_t b = 0; b < samples.size(); b += 320) {
            g711_encode(coder, out.data(), samples.data() + b, 320);
            benchmark::DoNotOptimize(out.data());
        }
    }
    g711_destroy(coder);
    state.counters["talk_s_per_cpu_s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CodeOneSecond)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
