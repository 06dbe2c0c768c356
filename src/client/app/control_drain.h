#pragma once

// Sends what is still queued on the control connections (local sockets and
// WebSockets) before the process ends, for at most timeout_ms. Callable
// from any thread: the sockets are served on the GUI thread, so another
// thread asks it there and waits no longer than the bound.
void drain_control_connections(int timeout_ms);
