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
// own, or nothing). Interleaved packets the client sends are skipped.
class RtspFixtureServer
{
public:
    // index counts requests from 0; the request text includes its header.
    using Answer = std::function<std::string(int index, const std::string &request)>;

    // receive_buffer: the connection's receive buffer in bytes (0: the
    // system's), small for a peer whose window a client can fill.
    explicit RtspFixtureServer(Answer answer, int receive_buffer = 0);
    ~RtspFixtureServer();

    int Port() const { return m_port; }
    std::vector<std::string> Requests();
    // Waits until n requests came or timeout_ms passed.
    bool WaitForRequests(size_t n, int timeout_ms);
    // True once the client closed the connection.
    bool WaitForClose(int timeout_ms);
    // A peer that lags: reads nothing for ms milliseconds while it goes on
    // sending an interleaved packet every 20 ms, as a camera streams. Returns
    // once the server thread has stopped reading.
    void StallReading(int ms);

private:
    void Run();
    bool StallAsked();
    // Carries out a stall the test asked for; false when the server is to end.
    bool Stall(int c);
    // Drops the client's interleaved packets at the start of in; false when
    // one is not complete yet.
    static bool SkipInterleaved(std::string &in);

    Answer m_answer;
    int m_listen = -1;
    int m_port = 0;
    int m_wake[2] = {-1, -1};
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::vector<std::string> m_requests;
    bool m_closed = false;
    int m_stallMs = 0;
    bool m_stalling = false;
};

// The value of a header in a request ("" when absent).
std::string header_value(const std::string &request, const std::string &name);
// A reply "RTSP/1.0 <status>" with that CSeq, extra header lines and a body.
std::string rtsp_reply(int status, const std::string &cseq, const std::string &headers,
                       const std::string &body = std::string());
