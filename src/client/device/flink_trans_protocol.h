#pragma once

// The stream transport for a new connection: 1 TCP, 0 UDP.
int flink_trans_protocol();
