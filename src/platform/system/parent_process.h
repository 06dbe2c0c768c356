#pragma once

namespace platform {

// A handle on the process that started this one. It refers to that very
// process, so a process id reused after the parent ended is not mistaken for
// the parent.
class parent_process
{
public:
    parent_process() = default;
    ~parent_process();
    parent_process(const parent_process &) = delete;
    parent_process &operator=(const parent_process &) = delete;

    // Opens the current parent. False (and no handle) when the parent is
    // already gone or cannot be opened.
    bool open();
    bool is_open() const { return m_fd >= 0 || m_pid > 0; }
    long pid() const { return m_pid; }

    // Tests without waiting whether the parent has ended. A handle that is
    // not open never reports an ended parent.
    bool has_ended() const;

private:
    int m_fd = -1;
    long m_pid = 0;
    unsigned long long m_start_time = 0; // used when pidfds are not available
};

} // namespace platform
