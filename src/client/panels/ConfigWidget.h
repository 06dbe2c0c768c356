#pragma once

#include <client/device/flink_types.h>
#include <client/widgets/Widget.h>

#include <QBitArray>

class QHBoxLayout;
class VideoWnd;

// Base of every configuration panel: the live preview of one channel that the
// user draws over. The page starts and stops it; hiding the window only
// pauses it, hiding the panel itself (another page became current) stops it.
class ConfigWidget : public Widget
{
    Q_OBJECT
public:
    explicit ConfigWidget(QWidget *parent);
    ~ConfigWidget() override;

    // 0-based channel; false for a channel the recorder does not have.
    bool start(int chn);
    void stop();
    // False, with the tile hidden, when the stream service does not start.
    bool startStream(int chn);
    void pauseStream();

    // Stream thread: hands picture frames to the preview tile.
    static void onFrame(const kuvo_frame_hdr *frame, unsigned chn, flink_stream_id stream,
                        void *user);

    flink_stream_map channelMap() const;

    void setVisible(bool visible) override;

    int channel() const { return mChannel; }
    bool isStarted() const { return mStarted; }
    bool isStartWanted() const { return mStartWanted; }
    VideoWnd *videoWnd() const { return mVideoWnd; }

public slots:
    void refreshPlayAuth();

protected:
    bool event(QEvent *event) override;

private:
    int mChannel = 0;
    QHBoxLayout *mLayout = nullptr;
    VideoWnd *mVideoWnd = nullptr;
    bool mStartWanted = false;
    bool mStarted = false;
    QBitArray mPlayAuth;
};
