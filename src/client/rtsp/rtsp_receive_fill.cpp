/*
 * Compacts a receive buffer, then tops it up with one non-blocking read; the caller must keep read
 * <= fill.
 */
#include "rtsp_receive_fill.h"

#include "rtsp_defs.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>

int rtsp_receive_fill(int socket, std::vector<uint8_t> &buf, size_t &read, size_t &fill)
{
    if (read > 0) {
        memmove(buf.data(), buf.data() + read, fill - read);
        fill -= read;
        read = 0;
    }
    // A full buffer must not reach recv: a request for zero bytes can return 0, which the test
    // below takes for a closed connection.
    if (fill >= buf.size())
        return 0;
    ssize_t n = recv(socket, buf.data() + fill, buf.size() - fill, MSG_DONTWAIT);
    if (n == 0)
        return RTSP_REASON_CLOSED;
    if (n < 0) {
        if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK && errno != ETIMEDOUT)
            return RTSP_REASON_SOCKET;
        // Nothing new; bytes left from the last call are still worked through.
        return 0;
    }
    fill += static_cast<size_t>(n);
    return 0;
}
