#!/usr/bin/env bash
# Renders the PNG pictures from their SVG drawings and synthesises the alert sound.
# Needs rsvg-convert (Debian package librsvg2-bin) and python3; the results are kept in the tree,
# so building the program needs neither.
set -euo pipefail
cd "$(dirname "$0")"

# Each window picture also at twice its size (name@2x.png), for screens of twice the density.
svg() {
    rsvg-convert --width "$3" --height "$4" --keep-aspect-ratio -o "$2.png" "$1"
    rsvg-convert --width "$(($3 * 2))" --height "$(($4 * 2))" --keep-aspect-ratio -o "$2@2x.png" "$1"
}
svg close.svg close 13 13
svg progress.svg progress 32 32
svg logo.svg logo 78 62
svg logo-narrow.svg logo-narrow 35 62
# Banner: the wizard's strip and the progress window's banner area.
banner() {
    rsvg-convert --width "$2" --height "$3" -o "$1.png" banner.svg
    rsvg-convert --width "$(($2 * 2))" --height "$(($3 * 2))" -o "$1@2x.png" banner.svg
}
banner banner 502 102
banner banner-progress 416 83
for size in 16 22 24 32 48 64 128 256; do
    svg icons/postern.svg "icons/postern-$size.png" "$size" "$size"
done
python3 make-alert.py newalert.wav
