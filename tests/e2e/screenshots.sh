#!/usr/bin/env bash
# Starts the built viewer on the sample text in a real X window under Xvfb, turns the page to each
# of the four angles through the menu bar with the keyboard, and takes a screenshot at each,
# then one turned left with the search panel open, turned with the page, and, given a text of
# mixed scripts, one of it upright, its emoji in colour.
# Checks that every page has ink, that the four differ, and that the text lies the way each
# command turns it: lines across the page or along it, and the side the lines start from.
# With KVAROS_UPDATE_SCREENSHOTS=1 the shots are written to docs/screenshots/ for the README.
# With KVAROS_E2E_KEEP=DIR the work folder, shots included, is copied to DIR for a look.
# Usage: screenshots.sh VIEWER SAMPLE [MIXED_SAMPLE]
set -euo pipefail
viewer=$1
sample=$2
mixed=${3:-}
shots_dir="$(cd "$(dirname "$0")/../.." && pwd)/docs/screenshots"

# shellcheck source=tests/e2e/e2e-lib.sh
. "$(dirname "$0")/e2e-lib.sh"
e2e_begin screenshots
e2e_display
export QT_STYLE_OVERRIDE=Fusion

"$viewer" "$sample" &
app=$!

# Waits for the viewer's window to show its text, and makes it a page big enough to read in the
# README; there is no window manager, so this is the window's whole size, menu bar included.
window_with_text() {
    # The open command pauses for a second before the text is shown; the title then counts its
    # lines.
    wait_title_matches '^Кварос 8-\)  \[[1-9][0-9]*:0\]$' ||
        fail "window title '$title' never showed the text"
    # The title is set before the pause ends, so wait for the window to show text: more than
    # the two colours of an empty window.
    for _ in $(seq 100); do
        import -window "$win" "$work/first.png"
        [ "$(convert "$work/first.png" -format '%k' info:)" -gt 16 ] && break
        sleep 0.1
    done
    [ "$(convert "$work/first.png" -format '%k' info:)" -gt 16 ] || fail "the window never showed text"
    xdotool windowsize --sync "$win" 800 600 || xdotool windowsize "$win" 800 600
}
window_with_text

# Takes shots until two in a row are equal, so the page has finished drawing, and, when a shot
# of the page before the command is given, until the page differs from it.
shoot() {
    local out=$1 before=${2:-} prev="$work/prev.png"
    import -window "$win" "$prev"
    for _ in $(seq 60); do
        sleep 0.15
        import -window "$win" "$out"
        if [ "$(compare -metric AE "$prev" "$out" null: 2>&1 || true)" = "0" ]; then
            if [ -z "$before" ] ||
                [ "$(compare -metric AE "$before" "$out" null: 2>&1 || true)" != "0" ]; then
                return 0
            fi
        fi
        cp "$out" "$prev"
    done
    return 1
}

# Pressing and releasing Alt alone puts the menu bar into keyboard mode on its first item
# ("Файл"); Right moves along the bar and Return runs the highlighted command.
activate() {
    local rights=$1
    xdotool windowfocus --sync "$win" 2>/dev/null || xdotool windowfocus "$win"
    xdotool key --clearmodifiers alt
    sleep 0.2
    for _ in $(seq "$rights"); do
        xdotool key Right
        sleep 0.05
    done
    xdotool key Return
}

# The page without the menu bar and the scroll bars, as ink (white text on black).
ink_of() {
    convert "$1" -crop 760x530+4+32 +repage -colorspace gray -negate "$2"
}

# Lines run across the page when the rows differ (text rows and gaps) far more than the columns.
lines_across() {
    local rows cols
    rows=$(convert "$1" -scale 1x530! -format '%[fx:standard_deviation]' info:)
    cols=$(convert "$1" -scale 760x1! -format '%[fx:standard_deviation]' info:)
    awk -v r="$rows" -v c="$cols" 'BEGIN { exit !(r > 2 * c) }'
}
lines_along() {
    local rows cols
    rows=$(convert "$1" -scale 1x530! -format '%[fx:standard_deviation]' info:)
    cols=$(convert "$1" -scale 760x1! -format '%[fx:standard_deviation]' info:)
    awk -v r="$rows" -v c="$cols" 'BEGIN { exit !(c > 2 * r) }'
}

# The ragged ends of the sample's lines leave less ink on the side the lines end than on the side
# they start. side: left, right, top or bottom; true when that half holds clearly more ink.
starts_at() {
    local img=$1 side=$2 first second
    if [ "$side" = left ] || [ "$side" = right ]; then
        read -r first second < <(convert "$img" -scale 2x1! -format '%[fx:p{0,0}.r] %[fx:p{1,0}.r]\n' info:)
    else
        read -r first second < <(convert "$img" -scale 1x2! -format '%[fx:p{0,0}.r] %[fx:p{0,1}.r]\n' info:)
    fi
    case $side in
    left | top) awk -v a="$first" -v b="$second" 'BEGIN { exit !(a > 1.1 * b) }' ;;
    *) awk -v a="$first" -v b="$second" 'BEGIN { exit !(b > 1.1 * a) }' ;;
    esac
}

# name, Right presses from "Файл" to the command, how the lines lie, the side they start from.
angles=(
    "upright 1 across left"
    "left 2 along bottom"
    "right 3 along top"
    "upside-down 4 across right"
)

before=""
for row in "${angles[@]}"; do
    read -r name rights lie side <<<"$row"
    # A busy machine can drop the keys of the menu; the commands are safe to give again.
    for attempt in 1 2 3; do
        activate "$rights"
        shoot "$work/$name.png" "$before" && break
        [ "$attempt" -lt 3 ] || fail "the window did not settle on a new page for $name"
    done
    before="$work/$name.png"
    ink_of "$work/$name.png" "$work/$name-ink.png"
    ink=$(convert "$work/$name-ink.png" -format '%[fx:mean]' info:)
    # Text leaves most of the page blank; all ink would be a black window.
    awk -v m="$ink" 'BEGIN { exit !(m > 0.02 && m < 0.5) }' || fail "$name: ink $ink is not a page of text"
    if [ "$lie" = across ]; then
        lines_across "$work/$name-ink.png" || fail "$name: the lines do not run across the page"
    else
        lines_along "$work/$name-ink.png" || fail "$name: the lines do not run along the page"
    fi
    starts_at "$work/$name-ink.png" "$side" || fail "$name: the lines do not start on the $side"
    echo "ok: $name (ink $ink)"
done

names=(upright left right upside-down)
for ((i = 0; i < ${#names[@]}; i++)); do
    for ((j = i + 1; j < ${#names[@]}; j++)); do
        a=${names[i]} b=${names[j]}
        diff=$(compare -metric AE "$work/$a.png" "$work/$b.png" null: 2>&1 || true)
        [ "${diff%% *}" != "0" ] || fail "$a and $b are the same picture"
    done
done

# Turned left, the search panel open over the page, at its place from the reading corner.
for attempt in 1 2 3; do
    activate 2
    shoot "$work/left-again.png" && break
done
before="$work/left-again.png"
for attempt in 1 2 3; do
    activate 8
    shoot "$work/left-search.png" "$before" && break
    [ "$attempt" -lt 3 ] || fail "the search panel never showed"
done
diff=$(compare -metric AE "$work/left.png" "$work/left-search.png" null: 2>&1 || true)
[ "${diff%% *}" != "0" ] || fail "the search panel does not show on the page turned left"
echo "ok: left with the search panel"
names+=(left-search)

# A text of mixed scripts: Arabic, Hebrew, Devanagari, a decomposed letter, stress marks and
# emoji among Russian, upright. The window's own colours are greys: the emoji bring the rest.
if [ -n "$mixed" ]; then
    kill "$app"
    wait "$app" 2>/dev/null || true
    "$viewer" "$mixed" &
    app=$!
    window_with_text
    shoot "$work/mixed.png" || fail "the page of mixed scripts never settled"
    coloured=$(convert "$work/mixed.png" -fx 'max(r,max(g,b)) - min(r,min(g,b)) > 0.3' \
        -format '%[fx:round(mean * w * h)]' info:)
    [ "$coloured" -gt 100 ] || fail "the page of mixed scripts has $coloured pixels in colour: no emoji in colour"
    echo "ok: mixed scripts ($coloured pixels in colour)"
    names+=(mixed)
fi

if [ "${KVAROS_UPDATE_SCREENSHOTS:-0}" = 1 ]; then
    mkdir -p "$shots_dir"
    for name in "${names[@]}"; do
        convert "$work/$name.png" -strip -resize '800x>' -define png:compression-level=9 \
            "$shots_dir/$name.png"
    done
    echo "wrote ${names[*]} to $shots_dir"
fi
