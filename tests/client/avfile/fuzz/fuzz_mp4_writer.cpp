// Frame sequences for the MP4 writer: each record is a 6-byte head (frame
// type, codec, width, payload length) and its payload. The file is closed and
// written at the end of every input.
#include "client/avfile/avfile_writer.h"
#include "support/message_capture.h"

#include <QtGlobal>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const uint32_t kTypes[] = {1, 8, 9, 15, 18, 24, 19, 0};
const uint8_t kCodecs[] = {8, 16, 1, 2};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::string path = "/dev/shm/fuzz_mp4_writer_" + std::to_string(getpid()) + ".mp4";
    test_support::quiet_messages();
    avfile_writer *w = avfile_writer::create(avfile_writer::TYPE_MP4);
    if (!w->open(path.c_str()))
        return 0;
    std::vector<uint8_t> frame;
    uint32_t n = 0;
    // At most 256 frames per input keeps one run short.
    while (size >= 6 && n < 256) {
        const uint32_t len = std::min<size_t>(size - 6, size_t(data[4] | data[5] << 8));
        kuvo_frame_hdr h{};
        h.start_code = KUVO_FRAME_STARTCODE;
        h.frame_type = kTypes[data[0] & 7];
        h.frame_no = n + (data[0] >> 3);
        h.time_sec = n / 25;
        h.frame_len = len;
        if (h.frame_type == KUVO_FRAME_AUDIO) {
            const uint8_t rates[16] = {8, 8, 8, 8, 8, 8, 8, 8, 16, 16, 1, 2, 44, 64, 66, 0};
            h.audio = {uint8_t(1 + (data[1] & 1)), rates[data[1] >> 4], 16,
                       uint8_t(1 + (data[1] >> 1 & 1))};
        } else {
            h.codec_id = kCodecs[data[1] & 3];
            h.width = uint16_t(320 + (data[2] & 3));
            h.height = 240;
        }
        h.timestamp = n * 3000 + data[3] * 1000u;
        frame.resize(sizeof h + len);
        std::memcpy(frame.data(), &h, sizeof h);
        std::memcpy(frame.data() + sizeof h, data + 6, len);
        w->write_frame(reinterpret_cast<const kuvo_frame_hdr *>(frame.data()));
        data += 6 + len;
        size -= 6 + len;
        ++n;
    }
    w->close();
    avfile_writer::destroy(w);
    std::remove(path.c_str());
    return 0;
}
