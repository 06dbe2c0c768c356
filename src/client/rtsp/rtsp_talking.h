#pragma once

// Two-way talk with one camera of the recorder. Until the talk session over
// the RTSP audio back channel exists, a start always fails.
class rtsp_talking
{
public:
    static rtsp_talking *instance();

    // GUI thread. True when talk with that 0-based channel runs.
    bool start(int channel);
    void stop();

    bool started() const { return m_started; }

private:
    rtsp_talking() = default;

    bool m_started = false;
};
