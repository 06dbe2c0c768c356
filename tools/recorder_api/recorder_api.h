#pragma once

#include <QObject>
#include <QStringList>

// Starts the stand-in recorder's HTTP/JSON API in the calling thread, with
// the options among args that start with "--api-" (see recorder_api_options.h).
// The server is a child of parent. Prints "recorder api port N" to standard
// output once it listens. False on a bad option or when it cannot listen.
bool start_recorder_api(QObject *parent, const QStringList &args);
