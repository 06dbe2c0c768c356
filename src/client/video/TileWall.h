#pragma once

#include "SplitConfig.h"
#include "VideoWnd.h"
#include "WndToolBar.h"
#include "log_limiter.h"
#include "tile_channel.h"

#include <client/device/flink_types.h>
#include <client/widgets/PushButton.h>

#include <QObject>
#include <QPoint>

#include <functional>
#include <vector>

class QGridLayout;
class QHBoxLayout;
class Widget;

// The wall of video tiles a view shows: the tiles in their grid, the focused
// tile, the floating toolbar's place and its shared buttons, zoom, snapshots
// and the routing of a frame to the tile that shows its channel. What the
// tiles are for (streams, rights, sound, replay) stays with the view, which
// keeps the per-channel table and hands the wall its entries.
class TileWall : public QObject
{
    Q_OBJECT
public:
    // A view's entry of a device channel; null for a channel it does not have.
    using channel_lookup = std::function<tile_channel *(int chn)>;

    // Builds into the view: the box layout, the hidden grid widget, tileCount
    // hidden tiles (tile i with window index i, zoomable) and the hidden
    // toolbar, its analytics button shown when the device has analytics. The
    // tiles are fixed for the view's life: the stream threads index them.
    // logNamesChannel: a frame without tile is logged with its channel.
    TileWall(Widget *view, int tileCount, int chnNum, channel_lookup channel, bool logNamesChannel);

    // The tiles' click, double click and zoom signals and the analytics,
    // cancel-zoom and capture buttons, to the view's slots of those names.
    template <class View>
    void connectView(View *view)
    {
        for (VideoWnd *wnd : mUI.wnds) {
            connect(wnd, &VideoWnd::zoomStatusChanged, view, &View::onZoomStatusChanged);
            connect(wnd, &VideoWnd::wndClicked, view, &View::onWndClicked);
            connect(wnd, &VideoWnd::wndDbClicked, view, &View::wndDbClickedSlot);
        }
        connect(mUI.toolBar->smartBtn, &QPushButton::clicked, view, &View::toggleSmart);
        connect(mUI.toolBar->cancelZoomBtn, &QPushButton::clicked, view, &View::resetZoom);
        connect(mUI.toolBar->captureBtn, &QPushButton::clicked, view, &View::capture);
    }

    const std::vector<VideoWnd *> &wnds() const { return mUI.wnds; }
    WndToolBar *toolBar() const { return mUI.toolBar; }

    // Focus.
    int focusedWndIdx() const { return mFocusedWndIdx; }
    VideoWnd *focusedWnd() const;
    int focusedChn() const;
    // The tile, when it exists and shows a channel.
    VideoWnd *filledTile(int wndIdx) const;
    // The focus border moves to the tile; false (nothing changes) for a tile
    // without channel.
    bool focus(int wndIdx);
    // The focused tile's border and the toolbar hidden; the focused tile.
    VideoWnd *hideFocus();

    // Layout. Every tile out of the grid, then the cells' tiles filled and
    // placed: osdVisible for their channel labels, playSpeed for their
    // players (0: normal speed). Focus stays on focusedChannel when a cell
    // shows it, else goes to tile 0. The grid is shown, the toolbar hidden.
    void apply(const SplitConfig &layout, int focusedChannel, bool osdVisible, int playSpeed);
    // Every tile's stream closed and its port released; the grid hidden.
    void closeStreams();
    // The toolbar hidden and focus back on tile 0.
    void resetFocus();

    // The toolbar at the focused tile, with its cancel-zoom and analytics
    // buttons for the tile and its channel.
    void placeToolBar(const tile_channel &c);
    void showSmartButton(bool shown);

    // Actions on the focused tile. The tile of an action; the focus index
    // must be valid.
    VideoWnd *actionTile() const;
    // The channel's analytics overlay inverted on the tile and the button.
    void toggleSmart(VideoWnd *wnd, tile_channel &c);
    void resetZoom();
    // A tile's zoom changed: the cancel-zoom button follows the focused tile,
    // and a zoomed tile hides its analytics (drawn for the whole picture).
    void followZoom(VideoWnd *wnd);

    // Stream thread: the frame to the tile that shows chn, when the view
    // wants it (accept, given the channel's entry in table).
    template <class View, class Channel>
    void route(const View *view,
               bool (View::*accept)(const Channel &, unsigned, flink_stream_id) const,
               Channel *table, const kuvo_frame_hdr *frame, unsigned chn, flink_stream_id stream)
    {
        if (!knownChannel(chn))
            return;
        Channel &c = table[chn];
        if ((view->*accept)(c, chn, stream))
            deliver(c, chn, stream, frame);
    }

private:
    QPoint toolBarPos() const;
    void onSnapshotFinished(bool ok);
    bool knownChannel(unsigned chn);
    void deliver(tile_channel &c, unsigned chn, flink_stream_id stream,
                 const kuvo_frame_hdr *frame);

    struct UI
    {
        WndToolBar *toolBar = nullptr;
        QHBoxLayout *layout = nullptr;
        Widget *grid = nullptr;
        QGridLayout *gridLayout = nullptr;
        std::vector<VideoWnd *> wnds;
    } mUI;

    Widget *const mView;
    const int mChnNum;
    const channel_lookup mChannel;
    const bool mLogNamesChannel;
    log_limiter mBadChannelLog; // frames of a channel beyond the device's
    int mFocusedWndIdx = 0;
};
