// libFuzzer target: one input is one analytics frame (header and payload),
// decoded onto a paint layer whose state carries over from input to input,
// then painted.

#include <client/analytics/SmartDecoder.h>
#include <client/overlay/PaintController.h>
#include <support/message_capture.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <cstddef>
#include <cstdint>

namespace {

struct overlay
{
    overlay() : client(new QWidget), paint(client, QColor(0, 100, 0, 0)), decoder(&paint)
    {
        client->resize(320, 180);
        for (int i = 0; i < smart_parse::colour_count; ++i)
            decoder.setColor(i, QColor::fromHsv(i * 36, 255, 255));
    }

    QWidget *client;
    PaintController paint;
    SmartDecoder decoder;
    QImage image{320, 180, QImage::Format_ARGB32_Premultiplied};
};

overlay &instance()
{
    static int argc = 1;
    static char name[] = "fuzz_smart_decoder";
    static char *argv[] = {name, nullptr};
    static QApplication *app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        test_support::quiet_messages();
        return new QApplication(argc, argv);
    }();
    (void)app;
    static overlay o;
    return o;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    overlay &o = instance();
    o.decoder.decodeFrame(data, size);
    o.image.fill(Qt::transparent);
    QPainter painter(&o.image);
    o.paint.paintAll(&painter);
    return 0;
}
