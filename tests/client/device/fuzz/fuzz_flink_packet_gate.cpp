// libFuzzer: the stream packet gate, over a receive buffer as the message
// socket fills it or over datagrams as one channel's socket takes them. The
// first byte sets the gate up; a packet whose first reserved byte is 1, 2 or
// 3 first restarts the gate, stops its streams or starts the next serial.
// Every frame out must be whole: its start code, and frame_len bytes behind
// its header that the sanitizer may read.
#include <client/device/flink_packet_gate.h>

#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

unsigned g_sum;

void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

void check_frame(const flink_gate_result &r)
{
    if (r.verdict != flink_gate_verdict::frame)
        return;
    if (!r.frame || r.frame->start_code != KUVO_FRAME_STARTCODE ||
        r.frame->frame_len > flink_frame_buffer::kMaxFrameLen || r.stream >= FLINK_STREAM_COUNT)
        __builtin_trap();
    const uint8_t *payload = kuvo_frame_payload(r.frame);
    for (uint32_t i = 0; i < r.frame->frame_len; ++i)
        g_sum += payload[i];
}

void operate(flink_packet_gate &gate, const flink_stream_header &hdr)
{
    switch (hdr.reserved1[0]) {
    case 1:
        gate.restart(flink_packet_channel(hdr.stream_flags));
        break;
    case 2:
        gate.stop_streams();
        gate.set_stream_mask(flink_packet_channel(hdr.stream_flags), hdr.reserved1[1]);
        break;
    case 3:
        gate.next_serial();
        break;
    default:
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qInstallMessageHandler(quiet);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > (1u << 20))
        return 0;
    const uint8_t setup = data[0];
    // The buffer the gate may join in, with no spare bytes behind it.
    std::vector<uint8_t> buffer(data + 1, data + size);
    const uint32_t end = uint32_t(buffer.size());
    const bool datagrams = setup & 1;
    flink_packet_gate gate(datagrams ? flink_gate_scope::one_channel : flink_gate_scope::connection,
                           1 + ((setup >> 1) & 3));
    if (setup & 8)
        gate.next_serial();
    for (unsigned channel = 0; channel < 4; ++channel)
        gate.set_stream_mask(channel, setup >> 4);
    uint32_t pos = 0;
    uint32_t token = 0;
    for (int packets = 0; packets < 4096 && end - pos >= FLINK_STREAM_HDR_SIZE; ++packets) {
        flink_stream_header hdr;
        memcpy(&hdr, buffer.data() + pos, FLINK_STREAM_HDR_SIZE);
        if (packets == 0)
            token = hdr.user_token;
        const uint32_t total = FLINK_STREAM_HDR_SIZE + hdr.payload_length;
        if (end - pos < total)
            break;
        operate(gate, hdr);
        if (datagrams) {
            // Each datagram in a buffer of its own, as the socket reads it.
            std::vector<uint8_t> datagram(buffer.begin() + pos, buffer.begin() + pos + total);
            check_frame(gate.pass(hdr, datagram.data() + FLINK_STREAM_HDR_SIZE));
            pos += total;
            continue;
        }
        // As the message socket's receiver: another start code or token
        // ends the connection.
        if (hdr.start_code != FLINK_STREAM_START_CODE || hdr.user_token != token)
            break;
        uint32_t used = 0;
        const flink_gate_result r = gate.pass_in_place(buffer.data() + pos, end - pos, token, used);
        if (used < total || used > end - pos)
            __builtin_trap();
        check_frame(r);
        pos += used;
    }
    return 0;
}
