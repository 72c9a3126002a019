#!/usr/bin/env bash
# Renders the PNG pictures from their SVG drawings and synthesises the alert sound.
# Needs rsvg-convert (Debian package librsvg2-bin) and python3; the results are kept in the tree,
# so building the program needs neither.
set -euo pipefail
cd "$(dirname "$0")"

svg() { rsvg-convert --width "$3" --height "$4" --keep-aspect-ratio -o "$2" "$1"; }
svg close.svg close.png 13 13
svg progress.svg progress.png 32 32
svg logo.svg logo.png 78 62
svg logo-narrow.svg logo-narrow.png 35 62
# Banner: the wizard's strip and the progress window's banner area.
rsvg-convert --width 502 --height 102 -o banner.png banner.svg
rsvg-convert --width 416 --height 83 -o banner-progress.png banner.svg
for size in 16 22 24 32 48 64 128 256; do
    svg icons/postern.svg "icons/postern-$size.png" "$size" "$size"
done
python3 make-alert.py newalert.wav
