#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace playsdk {

class VideoSurface;

// Shared between the display thread (writes the picture) and the GUI thread
// (paints it).
struct surface_slot
{
    std::mutex mutex;
    QImage image;
    std::atomic<int> width{0};
    std::atomic<int> height{0};
    std::atomic<bool> update_posted{false};
    QPointer<VideoSurface> surface; // GUI thread only

    // Told when the tile's size changed, so the picture is scaled anew.
    std::mutex resized_mutex;
    std::function<void()> resized;
    void notify_resized()
    {
        std::lock_guard<std::mutex> lock(resized_mutex);
        if (resized)
            resized();
    }
};

// Covers its parent tile, below every other child, and shows the latest
// picture; mouse events go through to the tile.
class VideoSurface final : public QWidget
{
public:
    VideoSurface(QWidget *tile, std::shared_ptr<surface_slot> slot);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void follow_tile();
    std::shared_ptr<surface_slot> m_slot;
};

} // namespace playsdk
