#pragma once

// The X display going away (its server ended or dropped the client) is one
// more ordered ending: "X server closed, exit!", the ending hooks, the socket
// files removed, exit code 0. Qt's xcb platform and Xlib would otherwise end
// the process with exit(1), whose destruction of process-wide objects runs
// while scheduler workers still feed frames into them.
//
// Install once, in main, right after the application object exists.
void install_display_ending();
