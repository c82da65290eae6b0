#!/usr/bin/env bash
# Starts the built viewer on the sample text in a real X window under Xvfb with the screen
# scaled by RATIO (QT_SCALE_FACTOR), takes a screenshot, and checks with CHECKER that the
# page was composed at the device pixel ratio: on glyph edges a large share of the blocks a
# page drawn at 1 and enlarged would fill with one colour hold more than one.
# Usage: hidpi.sh VIEWER SAMPLE CHECKER RATIO
set -euo pipefail
viewer=$1
sample=$2
checker=$3
ratio=$4

# shellcheck source=tests/e2e/e2e-lib.sh
. "$(dirname "$0")/e2e-lib.sh"
e2e_begin hidpi
e2e_display
export QT_STYLE_OVERRIDE=Fusion QT_SCALE_FACTOR=$ratio

"$viewer" "$sample" &
app=$!

wait_title_matches '^Кварос 8-\)  \[[1-9][0-9]*:0\]$' || fail "window title '$title' never showed the text"

# Wait until the page shows text and has settled: two shots in a row alike.
shot="$work/page.png"
prev="$work/prev.png"
settled=0
for _ in $(seq 100); do
    import -window "$win" "$shot"
    if [ "$(convert "$shot" -format '%k' info:)" -gt 16 ] && [ -f "$prev" ] &&
        [ "$(compare -metric AE "$prev" "$shot" null: 2>&1 || true)" = "0" ]; then
        settled=1
        break
    fi
    cp "$shot" "$prev"
    sleep 0.15
done
[ "$settled" = 1 ] || fail "the window never settled on a page of text"

# The page lies below the menu bar, left of the vertical bar and above the bottom margin;
# the region keeps clear of all three, in device pixels.
read -r w h < <(convert "$shot" -format '%w %h\n' info:)
x0=$(awk -v r="$ratio" 'BEGIN { printf "%d", 4 * r }')
y0=$(awk -v r="$ratio" 'BEGIN { printf "%d", 40 * r }')
cw=$(awk -v r="$ratio" -v w="$w" 'BEGIN { printf "%d", w - 50 * r }')
ch=$(awk -v r="$ratio" -v h="$h" 'BEGIN { printf "%d", h - 130 * r }')
out=$("$checker" "$shot" "$x0" "$y0" "$cw" "$ch" "$ratio") || fail "the checker failed"
echo "$out"
least=$(awk '$1 == "least" { print $2 }' <<<"$out")
awk -v l="$least" 'BEGIN { exit !(l >= 0.3) }' ||
    fail "at ratio $ratio only $least of the blocks on glyph edges hold more than one colour: the page is drawn at 1 and enlarged"
echo "ok: the page at ratio $ratio is composed at device resolution ($least)"
