/*
 * Reads port counters, the last picture and the sound counters on demand, finding ports through
 * at() so that one not in use can be inspected too.
 */
#include "playsdk_inspect.h"

#include "picture_scaler.h"
#include "play_port.h"
#include "port_table.h"
#include "sound_player.h"

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace playsdk_inspect {

using playsdk::port_table;

int port_count()
{
    return port_table::kPortCount;
}

bool stats(int port, port_stats *out)
{
    playsdk::play_port *p = port_table::instance().at(port);
    if (!p)
        return false;
    *out = p->stats();
    // Set after the copy, which overwrites the whole struct; the mark is kept by the table.
    out->in_use = port_table::instance().in_use(port) != nullptr;
    return true;
}

QImage last_picture(int port)
{
    playsdk::play_port *p = port_table::instance().at(port);
    if (!p)
        return {};
    AVFrame *pic = p->last_picture();
    if (!pic)
        return {};
    QImage img(pic->width, pic->height, QImage::Format_RGB32);
    // Source and target sizes are equal, so only the pixel format changes; BGR0 is the memory
    // order of Format_RGB32 on little-endian machines.
    SwsContext *sws = playsdk::make_scaler(nullptr, pic->width, pic->height, pic->format,
                                           pic->width, pic->height, AV_PIX_FMT_BGR0, SWS_POINT);
    if (sws && !img.isNull()) {
        uint8_t *dst[4] = {img.bits(), nullptr, nullptr, nullptr};
        int dst_stride[4] = {int(img.bytesPerLine()), 0, 0, 0};
        sws_scale(sws, pic->data, pic->linesize, 0, pic->height, dst, dst_stride);
    } else {
        img = QImage();
    }
    sws_freeContext(sws);
    // Drops the new reference last_picture() gave, also when the conversion was not possible.
    av_frame_free(&pic);
    return img;
}

sound_stats sound()
{
    return playsdk::sound_player::instance().stats();
}

} // namespace playsdk_inspect
