#!/usr/bin/env bash
# Makes the recorder stand-in's clips with FFmpeg: per channel an H.264 and an
# H.265 elementary stream for the main (640x360) and the sub (320x180) stream,
# 2 s at 25 frames/s with a key frame every 25 frames and the channel number
# drawn into the picture, plus 2 s of G.711 A-law and u-law tone.
# Each picture also carries a block code that tests read back at tile size:
# on a black band from 15% to 85% of the width, two rows of seven blocks
# (each a tenth of the width, 12% of the height, at 40% and 58% of the
# height); the first block of a row is always white, the other six are the
# bits, most significant first, of the 0-based channel (upper row) and of the
# frame index in the clip (lower row); white is 1.
# Usage: make_media.sh OUT_DIR CHANNELS
set -euo pipefail
out="$1"
channels="${2:-8}"
mkdir -p "$out"
font=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
ff=(ffmpeg -hide_banner -loglevel error -nostdin -y)

# The drawbox filters of the block code of channel $1.
block_code() {
    local c="$1" f="drawbox=x=iw*0.15:y=ih*0.38:w=iw*0.7:h=ih*0.34:color=black:t=fill"
    local row y bit k
    for row in 0 1; do
        y=$([ "$row" = 0 ] && echo 0.40 || echo 0.58)
        f+=",drawbox=x=iw*0.15:y=ih*${y}:w=iw*0.1:h=ih*0.12:color=white:t=fill"
        for (( k = 0; k < 6; k++ )); do
            bit=$(( 5 - k ))
            local box="drawbox=x=iw*(0.25+${k}*0.1):y=ih*${y}:w=iw*0.1:h=ih*0.12:color=white:t=fill"
            if [ "$row" = 0 ]; then
                (( (c >> bit) & 1 )) && f+=",${box}"
            else
                f+=",${box}:enable='eq(mod(floor(n/$(( 1 << bit )))\,2)\,1)'"
            fi
        done
    done
    echo "$f"
}

make_channel() {
    local c="$1" n=$(( $1 + 1 )) hue=$(( $1 * 45 % 360 ))
    local text="" freq=$(( 300 + $1 * 100 ))
    if [ -r "$font" ]; then
        text=",drawtext=fontfile=${font}:text='CH ${n}':fontsize=H/5:fontcolor=white:box=1:boxcolor=black@0.6:x=W/20:y=H/20"
    fi
    local code
    code=$(block_code "$c")
    # One process per channel, one thread per encoder: starting FFmpeg and
    # its encoders' thread pools cost more than coding 50 small pictures.
    local args=() kind input=0
    for kind in main sub; do
        local size=640x360
        [ "$kind" = sub ] && size=320x180
        args+=(-f lavfi -i "testsrc2=size=${size}:rate=25:duration=2,hue=h=${hue}${text},${code}")
    done
    args+=(-f lavfi -i "sine=frequency=${freq}:sample_rate=8000:duration=2")
    for kind in main sub; do
        args+=(-map "${input}:v" -c:v libx264 -threads 1 -preset ultrafast -b:v 600k -g 25
            -keyint_min 25 -sc_threshold 0 -bf 0 -pix_fmt yuv420p
            -bsf:v h264_metadata=aud=insert -f h264 "$out/ch${c}_${kind}.h264")
        args+=(-map "${input}:v" -c:v libx265 -preset ultrafast -b:v 400k
            -x265-params "keyint=25:min-keyint=25:scenecut=0:bframes=0:pools=none:frame-threads=1:log-level=error"
            -pix_fmt yuv420p -bsf:v hevc_metadata=aud=insert -f hevc "$out/ch${c}_${kind}.h265")
        input=$(( input + 1 ))
    done
    args+=(-map 2:a -ac 1 -c:a pcm_alaw -f alaw "$out/ch${c}.alaw")
    args+=(-map 2:a -ac 1 -c:a pcm_mulaw -f mulaw "$out/ch${c}.ulaw")
    "${ff[@]}" "${args[@]}"
}

pids=()
for (( c = 0; c < channels; c++ )); do
    make_channel "$c" &
    pids+=($!)
    # A few at a time: the build machine is shared.
    if (( ${#pids[@]} >= 4 )); then
        wait "${pids[0]}"
        pids=("${pids[@]:1}")
    fi
done
for p in "${pids[@]}"; do wait "$p"; done
echo "$channels" > "$out/channels"
