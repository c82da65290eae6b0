#!/usr/bin/env bash
# Renders the scalable icon into the PNG sizes of the hicolor theme. The PNGs are committed, so
# the build does not need an SVG renderer; run this again after changing the SVG.
# Needs rsvg-convert (Debian package librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")/icons"
svg=io.github.kvaros.Kvaros.svg
for size in 16 22 24 32 48 64 128 256; do
    mkdir -p "${size}x${size}"
    rsvg-convert -w "$size" -h "$size" "$svg" -o "${size}x${size}/io.github.kvaros.Kvaros.png"
done
