#!/bin/sh
# Draws the client's button images (toolbar buttons in every state, the
# dialog close button, the combo-box arrow and the slider handle) into
# src/client/resources/images. The PNGs are committed; run this again only
# after changing a drawing. Needs ImageMagick's convert (the Debian one).
set -eu

CONVERT=/usr/bin/convert
OUT="$(cd "$(dirname "$0")/.." && pwd)/src/client/resources/images"
mkdir -p "$OUT"

# Writes a reproducible RGBA PNG: no time stamps, no profiles.
png() {
    name=$1
    shift
    "$CONVERT" "$@" -strip -define png:exclude-chunks=date,time,tIME \
        +set date:create +set date:modify "PNG32:$OUT/$name"
}

# The glyph of each toolbar button, drawn in the colour $1 on a 30 x 30 tile.
glyph() {
    fg=$2
    case $1 in
    cancelZoomBtn)
        set -- -stroke "$fg" -strokewidth 2 -fill none \
            -draw "circle 13,13 13,6" -draw "line 18,18 25,25" -draw "line 9,13 17,13" ;;
    ptzCtlBtn)
        set -- -stroke none -fill "$fg" \
            -draw "polygon 15,4 19,9 11,9" -draw "polygon 15,26 19,21 11,21" \
            -draw "polygon 4,15 9,11 9,19" -draw "polygon 26,15 21,11 21,19" \
            -draw "circle 15,15 15,12" ;;
    smartBtn)
        set -- -stroke "$fg" -strokewidth 2 -fill none -draw "rectangle 9,9 21,21" \
            -draw "line 12,5 12,8" -draw "line 18,5 18,8" -draw "line 12,22 12,25" \
            -draw "line 18,22 18,25" -draw "line 5,12 8,12" -draw "line 5,18 8,18" \
            -draw "line 22,12 25,12" -draw "line 22,18 25,18" \
            -stroke none -fill "$fg" -draw "rectangle 13,13 17,17" ;;
    captureBtn)
        set -- -stroke "$fg" -strokewidth 2 -fill none \
            -draw "roundrectangle 5,10 25,23 2,2" -draw "circle 15,16 15,12" \
            -stroke none -fill "$fg" -draw "rectangle 11,6 19,9" ;;
    talkingBtn)
        set -- -stroke "$fg" -strokewidth 2 -fill none \
            -draw "roundrectangle 12,4 18,17 3,3" -draw "path 'M 8,14 A 7,7 0 0 0 22,14'" \
            -draw "line 15,21 15,25" -draw "line 11,25 19,25" ;;
    audioBtn)
        set -- -stroke none -fill "$fg" -draw "polygon 5,12 10,12 15,7 15,23 10,18 5,18" \
            -stroke "$fg" -strokewidth 2 -fill none \
            -draw "path 'M 18,11 A 5,5 0 0 1 18,19'" -draw "path 'M 21,8 A 9,9 0 0 1 21,22'" ;;
    driveAwayBtn)
        set -- -stroke none -fill "$fg" -draw "path 'M 9,20 L 9,15 A 6,6 0 0 1 21,15 L 21,20 Z'" \
            -draw "rectangle 7,21 23,24" -stroke "$fg" -strokewidth 2 \
            -draw "line 15,3 15,6" -draw "line 6,7 8,9" -draw "line 24,7 22,9" ;;
    esac
    "$CONVERT" -size 30x30 xc:none ${bg:+-fill "$bg" -stroke none -draw "roundrectangle 1,1 28,28 6,6"} \
        "$@" png:-
}

button() {
    name=$1 state=$2 fg=$3
    bg=${4:-}
    glyph "$name" "$fg" | png "$name$state.png" png:-
}

for b in cancelZoomBtn ptzCtlBtn smartBtn captureBtn talkingBtn audioBtn driveAwayBtn; do
    button "$b" "" "#d0d0d0"
    button "$b" Hover "#2fa8ff"
    button "$b" Pressed "#1577c2"
    button "$b" Disabled "#5c5c5c"
done
# The talk button shows its hover image while checked, so it has no checked set.
for b in smartBtn audioBtn; do
    button "$b" Checked "#ffffff" "#1577c2"
    button "$b" CheckedHover "#ffffff" "#2fa8ff"
    button "$b" CheckedPressed "#d0d0d0" "#0f5a94"
    button "$b" CheckedDisabled "#8a8a8a" "#3a3a3a"
done

close() {
    state=$1 fg=$2 bg=${3:-}
    "$CONVERT" -size 30x30 xc:none ${bg:+-fill "$bg" -stroke none -draw "roundrectangle 1,1 28,28 4,4"} \
        -stroke "$fg" -strokewidth 2 -draw "line 10,10 20,20" -draw "line 20,10 10,20" png:- |
        png "closeBtn$state.png" png:-
}
close "" "#a0a0a0"
close Hover "#ffffff" "#e04343"
close Pressed "#e6e6e6" "#b03030"

png comboxDownArrow.png -size 12x8 xc:none -stroke none -fill "#c8c8c8" \
    -draw "polygon 1,1 11,1 6,7"
png sliderHandle.png -size 14x14 xc:none -stroke "#ffffff" -strokewidth 1 -fill "#2fa8ff" \
    -draw "circle 6.5,6.5 6.5,1"
