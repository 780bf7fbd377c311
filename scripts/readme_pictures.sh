#!/bin/bash
# Renders the frames shown at the top of README.md into docs/pictures/ (needs a Linux build and
# ImageMagick): four show times, at 640x360 "High", scaled to a strip of 320x180 frames.
set -euo pipefail
cd "$(dirname "$0")/.."
times=20000,45000,150000,215000
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy env -u DISPLAY \
    build/tools/render/noctil-render --size 640x360 --quality high --at "$times" \
    --out "$work/frame_%06d.png"
mkdir -p docs/pictures
montage "$work"/frame_*.png -tile 4x1 -geometry 320x180+2+0 -background black \
    -strip -quality 82 docs/pictures/frames.jpg
echo "docs/pictures/frames.jpg: $(identify -format '%wx%h' docs/pictures/frames.jpg)"
