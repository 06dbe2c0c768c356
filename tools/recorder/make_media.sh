#!/usr/bin/env bash
# Makes the recorder stand-in's clips with FFmpeg: per channel an H.264 and an
# H.265 elementary stream for the main (640x360) and the sub (320x180) stream,
# 2 s at 25 frames/s with a key frame every 25 frames and the channel number
# drawn into the picture, plus 2 s of G.711 A-law and u-law tone.
# Usage: make_media.sh OUT_DIR CHANNELS
set -euo pipefail
out="$1"
channels="${2:-8}"
mkdir -p "$out"
font=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
ff=(ffmpeg -hide_banner -loglevel error -nostdin -y)

make_channel() {
    local c="$1" n=$(( $1 + 1 )) hue=$(( $1 * 45 % 360 ))
    local text=""
    if [ -r "$font" ]; then
        text=",drawtext=fontfile=${font}:text='CH ${n}':fontsize=H/5:fontcolor=white:box=1:boxcolor=black@0.6:x=W/20:y=H/20"
    fi
    for kind in main sub; do
        local size=640x360
        [ "$kind" = sub ] && size=320x180
        local src="testsrc2=size=${size}:rate=25:duration=2,hue=h=${hue}${text}"
        "${ff[@]}" -f lavfi -i "$src" -c:v libx264 -preset ultrafast -b:v 600k -g 25 \
            -keyint_min 25 -sc_threshold 0 -bf 0 -pix_fmt yuv420p \
            -bsf:v h264_metadata=aud=insert -f h264 "$out/ch${c}_${kind}.h264"
        "${ff[@]}" -f lavfi -i "$src" -c:v libx265 -preset ultrafast -b:v 400k \
            -x265-params "keyint=25:min-keyint=25:scenecut=0:bframes=0:log-level=error" \
            -pix_fmt yuv420p -bsf:v hevc_metadata=aud=insert -f hevc "$out/ch${c}_${kind}.h265"
    done
    local freq=$(( 300 + c * 100 ))
    "${ff[@]}" -f lavfi -i "sine=frequency=${freq}:sample_rate=8000:duration=2" -ac 1 \
        -c:a pcm_alaw -f alaw "$out/ch${c}.alaw"
    "${ff[@]}" -f lavfi -i "sine=frequency=${freq}:sample_rate=8000:duration=2" -ac 1 \
        -c:a pcm_mulaw -f mulaw "$out/ch${c}.ulaw"
}

pids=()
for (( c = 0; c < channels; c++ )); do
    make_channel "$c" &
    pids+=($!)
    # A few at a time: the build machine is shared.
    if (( ${#pids[@]} >= 3 )); then
        wait "${pids[0]}"
        pids=("${pids[@]:1}")
    fi
done
for p in "${pids[@]}"; do wait "$p"; done
echo "$channels" > "$out/channels"
