#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Moves the unread bytes [read, fill) of buf to its front and appends what the
// socket holds, without waiting. Returns 0 when the connection is still good
// (also when nothing new came), else the reason it is not: RTSP_REASON_CLOSED
// or RTSP_REASON_SOCKET.
int rtsp_receive_fill(int socket, std::vector<uint8_t> &buf, size_t &read, size_t &fill);
