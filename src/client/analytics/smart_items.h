#pragma once

// Wire layout of the packed analytics items that follow a frame header.
// Everything is little-endian; offsets of blocks count from the first byte of
// the frame header.

#include <cstdint>

#define SMART_ITEM_MAGIC 0x13149528u

#pragma pack(push, 1)
// In front of every packed item and at the start of every point or box block.
struct smart_item_hdr
{
    uint32_t magic;
    uint32_t word; // read only by box results with class values (must be 0 there)
    uint32_t rule_id;
    uint32_t length; // payload bytes after this header
    uint32_t type;
};

// One record of a point block, the layout of a ratio_point.
struct smart_point_rec
{
    int32_t x_num;
    int32_t x_den;
    int32_t y_num;
    int32_t y_den;
};

// One record of a box block, the layout of a ratio_rect.
struct smart_box_rec
{
    smart_point_rec pos;
    smart_point_rec size;
};

// The fixed part of several rule items: which of the lines between the ten
// points exist.
struct smart_rule_figure
{
    uint32_t mask;
    smart_point_rec points[10];
};
#pragma pack(pop)

static_assert(sizeof(smart_item_hdr) == 20, "smart_item_hdr is 20 bytes on the wire");
static_assert(sizeof(smart_point_rec) == 16, "a point record is 16 bytes");
static_assert(sizeof(smart_box_rec) == 32, "a box record is 32 bytes");
static_assert(sizeof(smart_rule_figure) == 164, "smart_rule_figure is 164 bytes on the wire");
