#pragma once

#include <QByteArray>

#include <cstdint>

// Analytics payloads of the stand-in: one counting line rule per channel and
// a moving detected person, as packed items or as a JSON document. Block
// offsets inside items count from the start of the frame header.
namespace recorder_smart {

constexpr uint32_t kItemMagic = 0x13149528;
constexpr uint32_t kRuleId = 1;

// Rule frame (frame type 27): one line rule (item type 2).
QByteArray rule_payload(uint32_t &item_count);
// Result frame with packed items: a counter (type 1) and a box (type 2).
QByteArray result_items_payload(uint32_t frame_no, uint32_t &item_count);
// Result frame as JSON "results" of "personvehiclepet_detect".
QByteArray result_json_payload(uint32_t frame_no);

// A fixed table of malformed analytics payloads, for a client's decoder to
// survive: offsets and lengths beyond the frame, wrapping counts, a wrong
// magic, broken JSON. Entry index modulo the table's size.
struct malformed_frame
{
    QByteArray payload;
    uint32_t item_count = 0;
    bool rule = false; // a rule frame (type 27) rather than a result frame
    bool json = false; // a JSON result frame
};
int malformed_count();
malformed_frame malformed_payload(int index);

} // namespace recorder_smart
