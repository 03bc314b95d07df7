#!/usr/bin/env bash
# Renders the PNG sizes of the application icon from its SVG drawing (needs rsvg-convert, Debian's
# librsvg2-bin; only to redraw them after a change of the SVG). The PNGs are kept in the repository.
set -euo pipefail
cd "$(dirname "$0")"
for svg in hicolor/scalable/apps/*.svg; do
  name=$(basename "$svg" .svg)
  for size in 16 24 32 48 64 128 256 512; do
    mkdir -p "hicolor/${size}x${size}/apps"
    rsvg-convert -w "$size" -h "$size" "$svg" -o "hicolor/${size}x${size}/apps/$name.png"
  done
done
