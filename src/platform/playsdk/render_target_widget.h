#pragma once

#include "render_target.h"

#include <QImage>

#include <memory>

namespace playsdk {

class VideoSurface;
struct surface_slot;

// Draws through a child widget laid over the tile, so the pictures are part
// of the tile's own painting (and of QWidget::grab) on platforms without
// real native windows.
class render_target_widget final : public render_target
{
public:
    // On the GUI thread; null when wnd is no widget's window.
    static std::shared_ptr<render_target> create(Z7_WND wnd);
    ~render_target_widget() override;

    bool size(int *w, int *h) override;
    uint8_t *buffer(int w, int h, int *stride) override;
    bool present() override;

private:
    explicit render_target_widget(std::shared_ptr<surface_slot> slot);
    std::shared_ptr<surface_slot> m_slot;
    QImage m_back; // drawn on the display thread, then swapped with the shown one
};

} // namespace playsdk
