#pragma once

#include <string>
#include <sys/types.h>

namespace bench_rtsp {

// What the clip of a RtspBenchStream is made of.
struct RtspBenchClip
{
    const char *folderPrefix; // "/tmp/<prefix>XXXXXX"
    std::string filter;       // the lavfi source
    int seconds;
    const char *bitrate; // "-b:v", "-maxrate" and "-bufsize"
    const char *threads;
};

// A private folder with an H.264 clip (an access unit delimiter in front of
// every picture), and GStreamer's RTSP server (the client tests' fixture
// script) serving it. Port() is 0 when either did not work out.
class RtspBenchStream
{
public:
    explicit RtspBenchStream(const RtspBenchClip &clip);
    ~RtspBenchStream();
    RtspBenchStream(const RtspBenchStream &) = delete;
    RtspBenchStream &operator=(const RtspBenchStream &) = delete;

    std::string Url() const { return "rtsp://127.0.0.1:" + std::to_string(m_port) + "/stream"; }
    int Port() const { return m_port; }
    const std::string &Dir() const { return m_dir; }

private:
    std::string m_dir;
    pid_t m_server = -1;
    int m_port = 0;
};

} // namespace bench_rtsp
