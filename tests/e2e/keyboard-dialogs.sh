#!/usr/bin/env bash
# In a real X window under Xvfb: the font dialog and the open dialog reached from the keyboard
# through the menu bar (Alt, arrows, Return) and closed with Escape hand the keys back to the
# page, so that Down moves it at once.
# Usage: keyboard-dialogs.sh VIEWER
set -euo pipefail
viewer=$1

# shellcheck source=tests/e2e/e2e-lib.sh
. "$(dirname "$0")/e2e-lib.sh"
e2e_begin keyboard-dialogs
e2e_display

for i in $(seq 0 299); do echo "line $i"; done >"$work/lines.txt"
"$viewer" "$work/lines.txt" &
app=$!

# Waits until some visible window's name is $1.
wait_for_window() {
    for _ in $(seq 100); do
        for w in $(xdotool search --onlyvisible --name '.' 2>/dev/null); do
            [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "$1" ] && return 0
        done
        sleep 0.1
    done
    echo "no window named '$1'" >&2
    return 1
}

# Waits until no visible window's name starts with $1.
wait_gone() {
    for _ in $(seq 100); do
        local seen=no
        for w in $(xdotool search --onlyvisible --name '.' 2>/dev/null); do
            case "$(xdotool getwindowname "$w" 2>/dev/null)" in "$1"*) seen=yes ;; esac
        done
        [ $seen = no ] && return 0
        sleep 0.1
    done
    echo "window '$1' did not close" >&2
    return 1
}

top=0
wait_for_window "Кварос 8-)  [300:$top]"
# Down moves the page one line; the title names the new top line.
down() {
    top=$((top + 1))
    xdotool key Down
    wait_for_window "Кварос 8-)  [300:$top]" || { echo "after $1 Down does not move the page" >&2; exit 1; }
}
down "start-up"

# "Шрифт" is the seventh item of the bar: Alt, six times Right, Return.
xdotool key Alt_L
for _ in 1 2 3 4 5 6; do
    sleep 0.1
    xdotool key Right
done
xdotool key Return
wait_for_window "Шрифт — Кварос"
xdotool key Escape
wait_gone "Шрифт"
down "the font dialog"

# "Открыть" is the first item of "Файл", the first item of the bar.
xdotool key Alt_L
sleep 0.1
xdotool key Return
sleep 0.3
xdotool key Return
# The open dialog: a window besides the main one.
for _ in $(seq 100); do
    dialog=""
    for w in $(xdotool search --onlyvisible --name '.' 2>/dev/null); do
        name=$(xdotool getwindowname "$w" 2>/dev/null)
        case "$name" in "Кварос 8-)"*) ;; *) dialog=$name ;; esac
    done
    [ -n "$dialog" ] && break
    sleep 0.1
done
[ -n "$dialog" ] || { echo "the open dialog did not open" >&2; exit 1; }
sleep 0.5
xdotool key Escape
wait_for_window "Кварос 8-)  [300:$top]"
sleep 0.5
down "the open dialog"
echo "ok: the keys move the page after both dialogs"
