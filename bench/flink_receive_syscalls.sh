#!/bin/sh
# System calls on the stream sockets per received packet, seen from outside:
# the stand-in recorder runs in a process of its own, the stream client
# (bench_flink_receive's BM_RecorderStream, main streams of 1 and of 16
# channels) under strace, which names each socket so only the connections to
# the recorder are counted.
#   bench/flink_receive_syscalls.sh [build folder]
set -eu
build=${1:-build}
out=$(mktemp -d)
trap 'kill "$rec" 2>/dev/null || true; wait "$rec" 2>/dev/null || true; rm -rf "$out"' EXIT
"$build/tools/lumi_recorder" --port 0 --channels 16 >"$out/recorder.txt" 2>&1 &
rec=$!
port=
for _ in $(seq 50); do
    port=$(sed -n 's/^lumi_recorder: stream protocol on [^:]*:\([0-9]*\)$/\1/p' "$out/recorder.txt")
    [ -n "$port" ] && break
    sleep 0.1
done
[ -n "$port" ] || { cat "$out/recorder.txt"; exit 1; }
for channels in 1 16; do
    LUMI_FLINK_RECORDER_PORT=$port XDG_RUNTIME_DIR=$out strace -f -yy -qq \
        -e trace=read,readv,recvfrom,recvmsg,ioctl,poll,ppoll,select,pselect6,setsockopt,getsockopt,epoll_wait,epoll_pwait,epoll_ctl \
        -o "$out/strace.txt" "$build/bench/bench_flink_receive" \
        --benchmark_filter="BM_RecorderStream/$channels/" >"$out/bench.txt" 2>&1
    packets=$(sed -n 's/.*packets=\([0-9.]*\)\([kM]*\).*/\1 \2/p' "$out/bench.txt" |
        awk '{ m = $2 == "k" ? 1e3 : ($2 == "M" ? 1e6 : 1); print $1 * m }')
    calls=$(grep -c "TCP:\[[^]]*->127.0.0.1:$port\]" "$out/strace.txt" || true)
    looks=$(grep -c "epoll_p*wait(" "$out/strace.txt" || true)
    echo "channels=$channels packets=$packets stream_socket_calls=$calls" \
        "per_packet=$(awk -v c="$calls" -v p="$packets" 'BEGIN { printf "%.2f", (p > 0 ? c / p : 0) }')" \
        "looks=$looks with_looks_per_packet=$(awk -v c="$calls" -v l="$looks" -v p="$packets" 'BEGIN { printf "%.2f", (p > 0 ? (c + l) / p : 0) }')"
    grep "TCP:\[[^]]*->127.0.0.1:$port\]" "$out/strace.txt" |
        sed 's/^[0-9]* *\([a-z0-9_]*\)(.*/\1/' | sort | uniq -c | sed 's/^/    /'
done
