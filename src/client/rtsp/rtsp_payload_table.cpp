/*
 * Finds the RTP clock rate of a payload type by a linear scan of a constant table, with a default
 * for types without a row.
 */
#include "rtsp_payload_table.h"

// The static types of RFC 3551 and the dynamic ones the recorders use.
const RtpPayloadInfo rtp_payload_table[28] = {
    {0, 0, 8000, "pcmu"},        {3, 0, 8000, "GSM"},      {4, 0, 8000, "G723"},
    {5, 0, 8000, "DVI4"},        {6, 0, 16000, "DVI4"},    {7, 0, 8000, "LPC"},
    {8, 0, 8000, "PCMA"},        {9, 0, 8000, "G722"},     {10, 0, 44100, "L16"},
    {11, 0, 44100, "L16"},       {12, 0, 8000, "QCELP"},   {13, 0, 8000, "CN"},
    {14, 0, 90000, "MPA"},       {15, 0, 8000, "G728"},    {16, 0, 11025, "DVI4"},
    {17, 0, 22050, "DVI4"},      {18, 0, 8000, "G729"},    {25, 1, 90000, "CelB"},
    {26, 1, 90000, "JPEG"},      {28, 1, 90000, "nv"},     {31, 1, 90000, "H261"},
    {32, 1, 90000, "MPV"},       {33, 1, 90000, "MP2T"},   {34, 1, 90000, "H263"},
    {96, 1, 90000, "H264"},      {97, 0, 8000, "G726-16"}, {98, 1, 90000, "H265"},
    {110, 1, 90000, "KuvoComb"},
};

// Type 0 gives 8000 and type 26 gives 90000. The SDP reader's -1 for an unreadable type matches no
// row, so it too ends at the default.
int payload_clock_rate(int payload_type)
{
    for (const RtpPayloadInfo &row : rtp_payload_table) {
        if (row.payload_type == payload_type)
            return row.clock_rate;
    }
    return 90000;
}
