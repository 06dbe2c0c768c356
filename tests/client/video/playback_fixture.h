#pragma once

#include <client/common/module_command.h>
#include <client/device/flink_types.h>
#include <recorder_runner.h>

#include <QDateTime>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

struct device_login_info;
class PlaybackWidget;
class VideoWnd;

namespace playback_test {

// Start of the recorded range the tests query, UTC as the stand-in reads it.
QDateTime rangeStart();
QString deviceTime(const QDateTime &t);
// Data of a Command 100 for the 1-based channels over ten minutes.
QJsonObject queryData(const QJsonArray &chns, qint64 seekTime = 0);

// A playback view over a stand-in recorder with 16 channels in the test's
// process.
class playback_view_test : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    virtual int moduleType() const { return 1; }
    virtual recorder_options recorderOptions() const;
    virtual void adjustLogin(device_login_info &) const {}

    QJsonObject command(int code, const QJsonObject &data = {});
    QJsonObject command(PlaybackWidget *view, int code, const QJsonObject &data = {});
    // Messages of one command the stand-in received, over all sessions.
    QVector<QJsonObject> received(int command) const;
    int sessions() const;
    // Asks for the position until one comes that the condition accepts.
    bool waitPlayTime(const std::function<bool(qint64)> &cond, int timeout_ms = 10000,
                      qint64 *last = nullptr);
    // Asks for the position and waits until the stand-in has that query: the
    // client sends its requests in order, so every earlier one is in too.
    bool waitQueryReceived(int timeout_ms = 5000);
    // The position answers the query before: the answer to a query the
    // stand-in has had and the client has taken.
    qint64 freshPlayTime();
    std::vector<VideoWnd *> shownTiles() const;
    // True once every shown tile with a channel shows that channel's code.
    bool waitPictures(int timeout_ms = 15000);
    uint64_t framesDisplayed(VideoWnd *tile) const;
    // Red pixels of the channel label in a paint pass of the tile's canvas.
    int labelPixels(VideoWnd *tile) const;

    recorder_runner recorder;
    std::unique_ptr<PlaybackWidget> view;
};

} // namespace playback_test
