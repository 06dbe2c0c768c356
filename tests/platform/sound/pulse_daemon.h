#pragma once

#include <QProcess>
#include <QTemporaryDir>

#include <cstdint>
#include <vector>

// A private PulseAudio daemon with a null sink ("talk_tone", 8000 Hz mono)
// in a folder of its own, a reader that keeps the sink's blocks short, and a
// player of a tone into that sink. While it lives, this process's ALSA
// "pulse" device captures the sink's monitor. All three programs are ended
// with the object.
class pulse_daemon
{
public:
    pulse_daemon();
    ~pulse_daemon();

    // False when pulseaudio, paplay or parec are missing.
    static bool available();
    // Starts the daemon and its reader and points this process at it; false
    // on failure, with the daemon's or the reader's output in error.
    bool start(QString *error);
    // Plays the samples (8000 Hz mono) into the null sink.
    bool play(const std::vector<int16_t> &samples);
    // Stops the player for ms milliseconds and lets it go on, as a loaded
    // machine may hold it back; false when no player runs.
    bool hold_player(int ms);

private:
    QTemporaryDir m_dir;
    QProcessEnvironment m_env;
    QProcess m_daemon;
    QProcess m_reader;
    QProcess m_player;
};
