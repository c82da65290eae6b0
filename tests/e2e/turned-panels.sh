#!/usr/bin/env bash
# The help and search panels turned with the page, in a real X window under Xvfb driven by
# xdotool. At each angle: the help text, turned back upright, reads by OCR as it does at 0;
# a word pasted into the turned search field is found by a click at the centre of where
# "Искать вниз" is drawn. At 270 the wait notice of an open shows turned during the pause.
# The panels are found on the screenshots by their white fields (the help text, the search
# field and the notice's text), the only pure white there is.
# With RATIO (QT_SCALE_FACTOR) given, the turned help text must be drawn at device resolution:
# CHECKER as hidpi.sh uses it.
# With KVAROS_E2E_KEEP=DIR the work folder, shots included, is copied to DIR for a look.
# Usage: turned-panels.sh VIEWER SAMPLE CHECKER [RATIO]
set -euo pipefail
viewer=$1
sample=$2
checker=$3
ratio=${4:-1}

# shellcheck source=tests/e2e/e2e-lib.sh
. "$(dirname "$0")/e2e-lib.sh"
e2e_begin turned-panels
# Room for the panels turned at a ratio of 2.
[ "$ratio" = 1 ] || export KVAROS_XVFB_SCREEN=2560x2048x24
e2e_display
export QT_STYLE_OVERRIDE=Fusion QT_SCALE_FACTOR=$ratio

# The sample, each copy followed by a line with the word.
book="$work/book.txt"
for _ in $(seq 12); do
    cat "$sample"
    printf '\xe7\xe5\xe1\xf0\xe0 \xe7\xe4\xe5\xf1\xfc\r\n' # "зебра здесь" in Windows-1251
done >"$book"

"$viewer" "$book" &
app=$!
wait_title_matches '^Кварос 8-\)  \[[1-9][0-9]*:0\]$' || fail "window title '$title' never showed the text"

title() { xdotool getwindowname "$win"; }
top() { title | sed -n 's/.*\[[0-9]*:\([0-9]*\)\]$/\1/p'; }
# The white fields of a shot (mostly white within their bounds, not a frame's edge), biggest first, in window pixels: "W H X Y" each.
fields() {
    convert "$1" -fill black +opaque white -fill white -opaque white \
        -define connected-components:verbose=true -connected-components 4 null: |
        awk -v r="$ratio" '/srgb\(255,255,255\)|gray\(255\)/ {
            split($2, g, /[x+]/); if ($4 > 0.5 * g[1] * g[2] && $4 > 200 * r * r) print g[1], g[2], g[3], g[4], $4
        }' | sort -k5 -n -r | cut -d' ' -f1-4
}
# The field of a shot that is long (L pixels at ratio 1, within 10 %) one way and short the other.
field() {
    local shot=$1 long=$2 short=$3
    fields "$shot" | awk -v l="$long" -v s="$short" -v r="$ratio" '{
        if (($1 > 0.9 * l * r && $1 < 1.1 * l * r && $2 > 0.7 * s * r && $2 < 1.3 * s * r) ||
            ($2 > 0.9 * l * r && $2 < 1.1 * l * r && $1 > 0.7 * s * r && $1 < 1.3 * s * r)) { print; exit }
    }'
}
# shoot SHOT BEFORE LONG SHORT ANGLE: a settled shot of the window that differs from BEFORE
# (the window before the step) and shows the field LONG by SHORT turned with the page to ANGLE:
# a shot taken before the viewer has taken the step's keys would show the page as it was.
shoot() {
    local shot=$1 before=$2 long=$3 short=$4 angle=$5 deadline=$((SECONDS + e2e_patience)) w h same
    while [ "$SECONDS" -lt "$deadline" ]; do
        settle "$shot" "$win" 0.15 || return 1
        same=$(compare -metric AE "$before" "$shot" null: 2>&1 || true)
        if [ "${same%% *}" != 0 ] && read -r w h _ < <(field "$shot" "$long" "$short"); then
            case $angle in
            90 | 270) [ "$h" -le "$w" ] || return 0 ;;
            *) [ "$w" -le "$h" ] || return 0 ;;
            esac
        fi
        sleep 0.2
    done
    return 1
}
# How far to turn a shot back so that the page's lines run upright.
back=( [0]=0 [90]=90 [180]=180 [270]=270 )
# The help text's first line, read from the shot with the help panel turned upright.
read_help() {
    local shot=$1 angle=$2 w h x y
    read -r w h x y < <(field "$shot" 465 137) || return 1
    convert "$shot" -crop "${w}x${h}+${x}+${y}" +repage -rotate "${back[$angle]}" \
        -resize "$((300 / ${ratio%.*}))%" "$work/help-$angle.png"
    tesseract "$work/help-$angle.png" - -l rus --psm 6 2>/dev/null | sed -n '1p'
}

rights=([0]=1 [90]=2 [270]=3 [180]=4)
angles="0 90 180 270"
[ "$ratio" = 1 ] || angles="0 90"
# The help panel alone, so that nothing lies over its text.
settle "$work/page.png" "$win" 0.15 || fail "the page never settled"
previous="$work/page.png"
menu 9 # "Помощь"
upright=""
for angle in $angles; do
    menu "${rights[$angle]}"
    shoot "$work/help-at-$angle.png" "$previous" 465 137 "$angle" ||
        fail "$angle: the help panel never settled turned with the page"
    previous="$work/help-at-$angle.png"
    line=$(read_help "$work/help-at-$angle.png" "$angle") || fail "$angle: no help text on the screen"
    echo "$angle: the help text reads '$line'"
    [[ $line == *"Люблю, знаете ли, почитать"* ]] || fail "$angle: the help text does not read upright"
    # Turned glyphs are hinted apart from upright ones: the reading may space and dot apart.
    letters=$(LC_ALL=C.UTF-8 sed 's/[^[:alpha:]]//g' <<<"$line")
    [ -n "$upright" ] || upright=$letters
    [ "$letters" = "$upright" ] || fail "$angle: the help text reads '$line', not as upright"
done

if [ "$ratio" != 1 ]; then
    # The turned help text at 90, its field less a margin for the frame and the bar.
    read -r w h x y < <(field "$work/help-at-90.png" 465 137)
    m=$(awk -v r="$ratio" 'BEGIN { printf "%d", 4 * r }')
    out=$("$checker" "$work/help-at-90.png" $((x + m)) $((y + 4 * m)) $((w - 2 * m)) $((h - 8 * m)) "$ratio") ||
        fail "the checker failed"
    least=$(awk '$1 == "least" { print $2 }' <<<"$out")
    awk -v l="$least" 'BEGIN { exit !(l >= 0.3) }' ||
        fail "at ratio $ratio only $least of the turned help text's glyph edges hold more than one colour: drawn at 1 and enlarged"
    echo "ok: the turned help text at ratio $ratio is drawn at device resolution ($least)"
    exit 0
fi

# The word on the clipboard, for as long as the test runs.
printf '\xd0\xb7\xd0\xb5\xd0\xb1\xd1\x80\xd0\xb0' | xclip -quiet -selection clipboard -i >/dev/null 2>&1 &
e2e_kill_at_exit $!
# The search field's centre to "Искать вниз"'s, in the panel: 48 along its lines, 26 across,
# as the page's lines turn.
dx=([0]=48 [90]=26 [180]=-48 [270]=-26)
dy=([0]=26 [90]=-48 [180]=-26 [270]=48)
menu 8 # "Поиск", over the help panel
for angle in 0 90 180 270; do
    menu "${rights[$angle]}"
    shoot "$work/search-at-$angle.png" "$previous" 217 21 "$angle" ||
        fail "$angle: the search panel never settled turned with the page"
    previous="$work/search-at-$angle.png"
    read -r w h x y < <(field "$work/search-at-$angle.png" 217 21) || fail "$angle: no search field on the screen"
    # Turned with the page: along the lines is across the screen at a quarter turn.
    case $angle in 90 | 270) [ "$h" -gt "$w" ] ;; *) [ "$w" -gt "$h" ] ;; esac ||
        fail "$angle: the search field lies ${w}x${h}, not turned with the page"
    cx=$((x + w / 2))
    cy=$((y + h / 2))
    xdotool mousemove --window "$win" "$cx" "$cy" click 1
    sleep 0.2
    xdotool key ctrl+a ctrl+v
    sleep 0.2
    before=$(top)
    xdotool mousemove --window "$win" $((cx + dx[angle])) $((cy + dy[angle])) click 1
    deadline=$((SECONDS + e2e_patience))
    while [ "$SECONDS" -lt "$deadline" ] && [ "$(top)" = "$before" ]; do sleep 0.1; done
    after=$(top)
    # The word is dozens of lines apart: an empty field would find the very next line.
    [ "$after" -gt $((before + 1)) ] ||
        fail "$angle: a click on 'Искать вниз' moved the top line from $before to $after"
    echo "ok: $angle: the pasted word found by 'Искать вниз', top line $before -> $after"
done

# The notice of an open at 270: turned, at the top right, while the second is slept out.

open_dialog || fail "the open dialog never showed"
xdotool type --delay 5 "$book"
xdotool key Return
# The notice shows for a second; each look is taken with the viewer held still.
notice_seen() {
    import -window "$win" "$work/during.png"
    read -r w h x y < <(field "$work/during.png" 209 97)
}
held_until notice_seen || fail "no notice on the screen during the open"
seen="${w}x${h}+${x}+${y}"
read -r sw _ < <(convert "$work/during.png" -format '%w %h\n' info:)
{ [ "$h" -gt "$w" ] && [ "$x" -gt $((sw / 2)) ]; } ||
    fail "the notice lies at $seen, not turned at the top right"
echo "ok: the notice of an open at 270 lies turned at $seen"
