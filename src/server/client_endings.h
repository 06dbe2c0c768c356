#pragma once

#include <QByteArray>

// The service's clients as a signal handler sees them: when the service is
// asked to end (SIGTERM, SIGINT, SIGHUP) it ends every client itself and
// removes their socket files before it ends, instead of leaving them to
// notice on their next parent check.
namespace client_endings {

// Installs the handlers; once, in main before any client starts.
void install();
// A started client; returns its slot, or -1 when all slots are taken.
int add(qint64 pid);
// The socket file of the client in slot (an absolute path).
void set_socket(int slot, const QByteArray &path);
// Frees the slot, removing its socket file (a socket only) first.
void remove(int slot);

} // namespace client_endings
