#!/usr/bin/env bash
# The metainfo's screenshots point at the README's pictures in the repository: each named file
# must exist under docs/screenshots/ with the width and height the metainfo gives.
# Usage: check-screenshots.sh SOURCE_DIR
set -euo pipefail
source=$(cd "$1" && pwd)
metainfo="$source/desktop/io.github.kvaros.Kvaros.metainfo.xml"
count=0
while read -r width height url; do
    file="$source/docs/screenshots/$(basename "$url")"
    [[ $url == */docs/screenshots/* ]] || { echo "$url is not under docs/screenshots" >&2; exit 1; }
    [ -f "$file" ] || { echo "$file is missing" >&2; exit 1; }
    info=$(file -b "$file")
    [[ $info == "PNG image data, $width x $height,"* ]] ||
        { echo "$file: $info, the metainfo says $width x $height" >&2; exit 1; }
    grep -qF "docs/screenshots/$(basename "$url")" "$source/README.md" ||
        { echo "README.md does not show $(basename "$url")" >&2; exit 1; }
    count=$((count + 1))
done < <(sed -n 's|.*<image type="source" width="\([0-9]*\)" height="\([0-9]*\)">\([^<]*\)</image>.*|\1 \2 \3|p' \
    "$metainfo")
[ "$count" -eq 4 ] || { echo "expected 4 screenshots in the metainfo, found $count" >&2; exit 1; }
echo "ok: $count screenshots"
