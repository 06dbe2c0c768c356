#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A scripted RTSP peer on a loopback port the system chooses: it accepts one
// connection, cuts requests at their empty line and answers each with what
// the test's function returns (replies, interleaved packets, requests of its
// own, or nothing).
class RtspFixtureServer
{
public:
    // index counts requests from 0; the request text includes its header.
    using Answer = std::function<std::string(int index, const std::string &request)>;

    explicit RtspFixtureServer(Answer answer);
    ~RtspFixtureServer();

    int Port() const { return m_port; }
    std::vector<std::string> Requests();
    // Waits until n requests came or timeout_ms passed.
    bool WaitForRequests(size_t n, int timeout_ms);
    // True once the client closed the connection.
    bool WaitForClose(int timeout_ms);

private:
    void Run();

    Answer m_answer;
    int m_listen = -1;
    int m_port = 0;
    int m_wake[2] = {-1, -1};
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::vector<std::string> m_requests;
    bool m_closed = false;
};

// The value of a header in a request ("" when absent).
std::string header_value(const std::string &request, const std::string &name);
// A reply "RTSP/1.0 <status>" with that CSeq, extra header lines and a body.
std::string rtsp_reply(int status, const std::string &cseq, const std::string &headers,
                       const std::string &body = std::string());
