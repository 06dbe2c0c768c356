/*
 * Picks the transport for a new connection: WAN access forces TCP, otherwise the user's setting
 * decides, with 0 meaning UDP.
 */
#include "flink_trans_protocol.h"

#include "flink_client.h"

#include <client/common/device_login.h>
#include <client/common/user_config.h>

int flink_trans_protocol()
{
    if (device_login::get().AccessByWAN)
        return flink_client::TRANS_TCP;
    return user_config::instance()->stream_trans_protocol() == 0 ? flink_client::TRANS_UDP
                                                                 : flink_client::TRANS_TCP;
}
