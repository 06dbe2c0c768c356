#!/bin/sh
# Runs inside a private network namespace (unshare -rn): the loopback link up
# with a multicast route, the stand-in recorder offering its live multicast
# form, and the plain C caller opening it with transport 2.
#   multicast_check.sh RECORDER CHECK DIR
ip link set lo up && ip route add 224.0.0.0/4 dev lo || exit 3
"$1" --port 0 --rtsp-port 0 --api-port=0 --rtsp-multicast-group 239.1.2.3 \
    > "$3/recorder.out" 2>&1 &
recorder=$!
# The recorder ends with the script, also when the script is asked to end.
trap 'kill "$recorder" 2>/dev/null' EXIT
trap 'exit 4' TERM INT
port=""
for i in $(seq 1 150); do
    port=$(sed -n 's/.*RTSP on .*:\([0-9][0-9]*\).*/\1/p' "$3/recorder.out")
    [ -n "$port" ] && break
    sleep 0.1
done
"$2" "rtsp://127.0.0.1:$port/live/ch_01/main?video=h264&audio=pcmu&multicast=1" 2 v2 10
exit $?
