#pragma once

#include <client/device/flink_types.h>
#include <recorder_runner.h>

#include <QByteArray>
#include <QMutex>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

// A copy of one delivered frame.
struct got_frame
{
    unsigned channel = 0;
    flink_stream_id stream = FLINK_STREAM_MAIN;
    kuvo_frame_hdr hdr = {};
    QByteArray payload;
};

// Collects what the frame callback delivers, from any worker.
class frame_sink
{
public:
    flink_frame_callback callback();
    std::vector<got_frame> frames() const;
    size_t count(const std::function<bool(const got_frame &)> &pred) const;
    void clear();

private:
    mutable QMutex m_mutex;
    std::vector<got_frame> m_frames;
};

// Log lines, captured from Qt's message functions of every thread.
class log_capture
{
public:
    static void install();
    static bool contains(const QString &text);
    static int count(const QString &text);
    static QStringList lines();
    static void clear();
};

// A stand-in recorder in the test's process on a system-chosen port, and the
// login data pointing at it.
class stream_test : public ::testing::Test
{
protected:
    void SetUp() override;
    bool start_recorder(recorder_options options = {});

    // Journal helpers.
    std::vector<recorder_event> events(int command = -2) const;
    int sessions() const;
    std::vector<recorder_event> messages_of(int session) const;

    recorder_runner recorder;
};

recorder_options default_options();

// What the stand-in sends as the payload of a delivered video or sound frame,
// by channel, stream and frame number.
QByteArray expected_payload(const recorder_media &media, const got_frame &f, bool hevc);
