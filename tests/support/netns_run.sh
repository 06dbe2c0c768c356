#!/bin/sh
# Runs a test in a network of its own, holding only a loopback: the service's
# fixed ports then meet nothing else on the machine, and such tests may run
# side by side. The X server is still reached through its socket file. The
# test's entry point makes its own runtime folder (the shared one would hold
# every service's instance lock).
#   netns_run.sh PROGRAM [ARG...]
unset XDG_RUNTIME_DIR
inner='ip link set lo up && exec "$@"'
if [ "$(id -u)" -eq 0 ]; then
    exec unshare --net sh -c "$inner" netns_run "$@"
fi
exec unshare --map-root-user --net sh -c "$inner" netns_run "$@"
