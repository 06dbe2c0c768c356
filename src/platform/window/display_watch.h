#pragma once

namespace platform {

// Called once the X display is lost; meant to end the process in order and
// not to come back.
using display_lost_fn = void (*)();

// Watches the display of $DISPLAY over a connection of its own, on a thread
// of its own that sleeps until the connection breaks (the X server ended or
// dropped us), then calls on_lost there. False when the display cannot be
// reached or a watch runs already.
bool watch_display(display_lost_fn on_lost);

// Makes on_lost Xlib's handler of a broken connection, for every display
// connection of the process (Xlib's own ends the process with exit(1), which
// destroys process-wide objects under threads that still use them). Set it
// after the toolkit has opened its display: the toolkit sets its own.
void handle_display_io_errors(display_lost_fn on_lost);

// Qt's words just before it ends the process on a broken X connection.
bool is_display_loss_message(const char *utf8);

} // namespace platform
