#pragma once

namespace playsdk {

// Once the X display is lost, before the process ends: the SDK's own display
// connection ends its event thread and waits for it. Nothing to do when no
// port drew into an X window, or when the decoder module was never opened.
void display_lost();

} // namespace playsdk
