/*
 * Encodes a synthetic H.264 clip with ffmpeg into a new folder under /tmp, starts a Python RTSP
 * server script on it and learns the port by polling the server's log. The constructor does all of
 * this and blocks until the port is known or the wait runs out. A step that fails leaves the port
 * at 0, which is what callers test. The destructor takes down whatever was reached.
 */
#include "rtsp_bench_stream.h"

#include "bench_process.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace bench_rtsp {

RtspBenchStream::RtspBenchStream(const RtspBenchClip &c)
{
    // mkdtemp replaces the X's in place, so it needs a writable string. m_dir is set only on
    // success, so the destructor removes only a folder made here.
    std::string tmpl = std::string("/tmp/") + c.folderPrefix + "XXXXXX";
    if (!mkdtemp(&tmpl[0]))
        return;
    m_dir = tmpl;
    std::string clip = m_dir + "/clip.h264";
    pid_t enc = spawn({"/usr/bin/ffmpeg",
                       "-hide_banner",
                       "-loglevel",
                       "error",
                       "-nostdin",
                       "-y",
                       "-f",
                       "lavfi",
                       "-i",
                       c.filter,
                       "-t",
                       std::to_string(c.seconds),
                       "-c:v",
                       "libx264",
                       "-preset",
                       "ultrafast",
                       "-threads",
                       c.threads,
                       "-b:v",
                       c.bitrate,
                       "-maxrate",
                       c.bitrate,
                       "-bufsize",
                       c.bitrate,
                       "-g",
                       "50",
                       "-bsf:v",
                       "h264_metadata=aud=insert",
                       clip},
                      -1);
    int status = 0;
    // The server starts only after the encoder has exited with 0, so it never opens a half-written
    // clip.
    if (enc < 0 || waitpid(enc, &status, 0) != enc || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return;
    // The script says "PORT <n>" once it listens, then a line per request.
    std::string log = m_dir + "/server.log";
    int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    m_server =
        spawn({"/usr/bin/python3", RTSP_SERVER_SCRIPT, "--media", clip, "--codec", "h264"}, out);
    close(out);
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Rereads the whole log every 50 ms: "PORT 8554" gives 8554. A server that announces nothing
    // costs 30 seconds; one that was not spawned costs none.
    while (m_server > 0 && m_port == 0 && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::ifstream f(log);
        std::string line;
        while (std::getline(f, line)) {
            if (line.rfind("PORT ", 0) == 0)
                m_port = std::atoi(line.c_str() + 5);
        }
    }
}

RtspBenchStream::~RtspBenchStream()
{
    // Waits for the server to exit before its folder is deleted.
    if (m_server > 0) {
        kill(m_server, SIGTERM);
        waitpid(m_server, nullptr, 0);
    }
    if (!m_dir.empty()) {
        // A benchmark may leave a log of its own in the folder.
        run({"/bin/rm", "-rf", m_dir}, nullptr);
    }
}

} // namespace bench_rtsp
