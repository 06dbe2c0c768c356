#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

// One request of an RTSP client, as it came in.
struct rtsp_request
{
    QByteArray method;
    QByteArray uri;
    QByteArray version;
    QList<QPair<QByteArray, QByteArray>> headers; // in order, names as sent
    QByteArray body;
    QByteArray raw; // the whole request text

    // The first header of that name (case-insensitive), trimmed; empty when absent.
    QByteArray header(const QByteArray &name) const;
    bool has_header(const QByteArray &name) const;
    // The CSeq number, -1 when absent or not a number.
    int cseq() const;
};

// What the front of a connection's input holds.
struct rtsp_input
{
    enum kind_t {
        NEED_MORE, // nothing whole yet
        REQUEST,   // a request (taken off the buffer)
        PACKET,    // an interleaved packet (taken off the buffer)
        BAD,       // not RTSP: the connection should end
    };
    kind_t kind = NEED_MORE;
    rtsp_request request;
    int channel = -1;
    QByteArray packet;
};

// Takes the next request or interleaved packet off the front of buffer.
// A request's head is limited to 16 KiB and its body to 64 KiB.
rtsp_input rtsp_take_input(QByteArray &buffer);
