#!/usr/bin/env bash
# Renders the tool bar images from their SVG sources (needs ImageMagick). The PNGs are kept in
# the repository, so building the program does not need this.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
for svg in *.svg; do
    convert -background none -density 96 "$svg" -resize 32x32 "PNG32:${svg%.svg}.png"
done
