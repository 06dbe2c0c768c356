#pragma once

#include <client/common/module_command.h>
#include <client/device/flink_types.h>
#include <recorder_runner.h>

#include <QImage>
#include <QJsonObject>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

struct device_login_info;
class LiveWidget;
class VideoWnd;

namespace live_test {

// What the stand-in draws into every picture: its channel and the frame's
// index in the clip, as two rows of blocks (see tools/recorder/make_media.sh).
struct block_code
{
    int chn = -1;
    int frame = -1;
    bool valid() const { return chn >= 0; }
};
block_code readBlockCode(const QImage &picture);

// Runs the event loop until cond holds; false after timeout_ms.
bool waitEvents(const std::function<bool()> &cond, int timeout_ms);

// Log lines of every thread, captured from Qt's message functions.
void installLogCapture();
int logCount(const QString &text);
void clearLog();

// A live view of 16 tiles over a stand-in recorder with 16 channels in the
// test's process; every right granted.
class live_view_test : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    virtual recorder_options recorderOptions() const;
    // Changes the login the view is built with.
    virtual void adjustLogin(device_login_info &login) const {}
    bool startRecorder();

    QJsonObject command(int code, const QJsonObject &data = {});
    // Stream mask per channel that the recorder was last asked for, over all
    // its sessions (a session told to stop carries none).
    std::map<unsigned, unsigned> recorderMasks() const;
    bool waitMasks(const std::function<bool(const std::map<unsigned, unsigned> &)> &cond,
                   int timeout_ms = 10000);
    // Tiles in the layout, in order.
    std::vector<VideoWnd *> shownTiles() const;
    // The channels the shown tiles' pictures carry, once each tile shows one.
    bool waitPictures(int timeout_ms = 15000);
    uint64_t framesDisplayed(VideoWnd *tile) const;
    uint64_t framesIn(VideoWnd *tile) const;
    // Red pixels of the channel label in a paint pass of the tile's canvas.
    int labelPixels(VideoWnd *tile) const;
    void setRights(const QJsonObject &rights);
    QJsonObject allRights(int channels) const;

    recorder_runner recorder;
    std::unique_ptr<LiveWidget> live;
};

} // namespace live_test
