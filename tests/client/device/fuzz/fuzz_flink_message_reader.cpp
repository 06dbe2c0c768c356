// libFuzzer: the stream protocol's message reader over a receive buffer,
// message after message as the client walks it. What it takes must lie in
// the buffer and cover at least a header.
#include <client/device/flink_message.h>
#include <client/device/flink_message_reader.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {
unsigned g_keys;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    // A copy of exactly the input's size, so a read past it is seen.
    const std::vector<uint8_t> buffer(data, data + size);
    const uint32_t end = uint32_t(buffer.size());
    uint32_t pos = 0;
    for (int messages = 0; messages < 4096; ++messages) {
        const flink_message_read m = flink_read_message(buffer.data() + pos, end - pos);
        if (m.status == flink_message_status::incomplete ||
            m.status == flink_message_status::too_long) {
            if (m.used != 0)
                __builtin_trap();
            break;
        }
        if (m.used < FLINK_MESSAGE_HDR_SIZE || m.used > end - pos ||
            m.used != FLINK_MESSAGE_HDR_SIZE + m.length || m.length > FLINK_MESSAGE_MAX_LEN)
            __builtin_trap();
        if (m.status == flink_message_status::read)
            g_keys += unsigned(m.object.size());
        pos += m.used;
    }
    return 0;
}
