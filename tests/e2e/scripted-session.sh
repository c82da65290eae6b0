#!/usr/bin/env bash
# A whole session with the built viewer in a real X window under Xvfb, driven with xdotool as
# a user would: open a text through the open dialog, turn the page to every angle and scroll
# it at each with keys and the wheel, step the font up and down, search down and up, show
# the help and scroll it, try to open something that is no text file, and leave through the
# menu. Every step is checked through the window title ([lines:top line]) or the windows on
# screen. Run on a build with AddressSanitizer and UndefinedBehaviorSanitizer (as
# scripts/test-sanitizers does), any report of theirs, a leak at exit included, fails it.
# Usage: scripted-session.sh VIEWER SAMPLE [SUPPRESSIONS]
set -euo pipefail
viewer=$1
sample=$2
suppressions=${3:-}

# shellcheck source=tests/e2e/e2e-lib.sh
. "$(dirname "$0")/e2e-lib.sh"
e2e_begin "scripted session"

step=start
fail() {
    echo "scripted session, step $step: $*" >&2
    for f in "$work"/sanitizer.*; do
        [ -s "$f" ] && cat "$f" >&2
    done
    exit 1
}

# A text long enough to scroll, with a marker line every 20 copies of the sample's 33 lines.
text="$work/book.txt"
for i in $(seq 1 80); do
    cat "$sample"
    if [ $((i % 20)) -eq 0 ]; then printf 'zebra %d\r\n' "$i"; fi
done >"$text"

e2e_display
export QT_STYLE_OVERRIDE=Fusion
# Reports go to files of their own; halting on the first one ends the run at once.
asan="log_path=$work/sanitizer.asan:detect_leaks=1:halt_on_error=1:detect_stack_use_after_return=1"
export ASAN_OPTIONS="$asan${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="log_path=$work/sanitizer.ubsan:print_stacktrace=1:halt_on_error=1"
if [ -n "$suppressions" ]; then
    export LSAN_OPTIONS="suppressions=$suppressions:print_suppressions=0"
fi

"$viewer" &
app=$!

alive() { kill -0 "$app" 2>/dev/null || fail "the viewer is gone"; }

wait_window || fail "no window"

title() { xdotool getwindowname "$win"; }
lines() { title | sed -n 's/.*\[\([0-9]*\):[0-9]*\]$/\1/p'; }
top() { title | sed -n 's/.*\[[0-9]*:\([0-9]*\)\]$/\1/p'; }

# until CONDITION...: waits for it as long as e2e-lib.sh's waits (a sanitized build on a busy
# machine is slow).
until_true() {
    local deadline=$((SECONDS + e2e_patience))
    while [ "$SECONDS" -lt "$deadline" ]; do
        "$@" && return 0
        alive
        sleep 0.1
    done
    return 1
}
top_is_not() { [ "$(top)" != "$1" ]; }
top_is() { [ "$(top)" = "$1" ]; }
lines_are_not() { [ "$(lines)" != "$1" ]; }
title_is() { [ "$(title)" = "$1" ]; }

# Visible windows that were not there once the viewer had shown its own: dialogs and
# message boxes.
visible() { xdotool search --onlyvisible --name '.*' 2>/dev/null | sort; }
others() { comm -13 "$work/windows" <(visible); }
has_other() { [ -n "$(others)" ]; }
no_other() { [ -z "$(others)" ]; }

# Places in the window: the menu bar is about 24 pixels high.
click() {
    xdotool mousemove --window "$win" "$1" "$2"
    sleep 0.1
    xdotool click 1
}
wheel() { # NOTCHES BUTTON at the middle of the page
    xdotool mousemove --window "$win" 450 360
    xdotool click --repeat "$1" --delay 80 "$2"
}
key() {
    focus
    xdotool key "$@"
}

# The open dialog, its file name field holding the focus, then the name typed in.
open_file() {
    open_dialog || fail "no open dialog"
    xdotool type --delay 20 "$1"
    xdotool key Return
}

# Settled: the empty page drawn and the window filling the screen (there is no window manager).
until_true title_is "Кварос 8-)  [0:0]" || fail "the empty window never showed: '$(title)'"
sleep 1
visible >"$work/windows"

step=open
open_file "$text"
until_true lines_are_not 0 || fail "the text never showed: title '$(title)'"
until_true no_other || fail "the open dialog stayed"
count=$(lines)
[ "$count" -gt 1000 ] || fail "only $count lines"
echo "ok: opened, title '$(title)'"

# At each angle: a page down, a line down, wheel notches down and up, a line up.
for row in "2 left" "3 right" "4 upside-down" "1 upright"; do
    read -r rights name <<<"$row"
    step="turn $name"
    menu "$rights"
    sleep 0.5
    before=$(top)
    key Next
    until_true top_is_not "$before" || fail "Page Down did not move the page"
    before=$(top)
    key Down
    until_true top_is_not "$before" || fail "Down did not move the page"
    before=$(top)
    wheel 3 5
    until_true top_is_not "$before" || fail "the wheel did not move the page"
    before=$(top)
    wheel 2 4
    until_true top_is_not "$before" || fail "the wheel did not move the page back"
    before=$(top)
    key Up
    until_true top_is_not "$before" || fail "Up did not move the page"
    echo "ok: $name, top line $(top)"
done

step="font steps"
before=$(lines)
menu 5
until_true lines_are_not "$before" || fail "the larger font kept $before lines"
larger=$(lines)
menu 7
until_true lines_are_not "$larger" || fail "the smaller font kept $larger lines"
echo "ok: font steps, $before -> $larger -> $(lines) lines"

step=search
key Home
sleep 0.3
menu 8
sleep 0.5
click 436 98 # the search field
xdotool type --delay 20 zebra
start=$(top)
click 484 124 # "Искать вниз"
until_true top_is_not "$start" || fail "searching down found nothing"
first=$(top)
click 484 124
until_true top_is_not "$first" || fail "searching down again found nothing"
second=$(top)
[ "$second" -gt "$first" ] || fail "down went from $first to $second"
click 388 124 # "Искать вверх"
until_true top_is "$first" || fail "searching up from $second did not come back to $first"
click 516 52 # the panel's X
echo "ok: search, lines $first and $second"

step=help
menu 9
sleep 0.5
before=$(top)
# Over the help text the wheel scrolls it alone, past its end too; over the page it moves it.
xdotool mousemove --window "$win" 200 120 # over the help text
xdotool click --repeat 12 --delay 40 5
sleep 0.5
[ "$(top)" = "$before" ] || fail "the wheel over the help text moved the page to $(top)"
wheel 1 5
until_true top_is_not "$before" || fail "the wheel over the page beside the help did nothing"
[ "$(top)" = $((before + 5)) ] || fail "one notch moved the page from $before to $(top)"
click 504 52 # the help panel's X
sleep 0.3
echo "ok: help"

step="failed open"
shown=$(title)
open_file /dev/null
until_true no_other || fail "the open dialog stayed"
until_true has_other || fail "no message after opening /dev/null"
sleep 0.3
xdotool key Return
until_true no_other || fail "the message stayed"
sleep 0.3
[ "$(title)" = "$shown" ] || fail "the title changed to '$(title)'"
echo "ok: failed open, title still '$shown'"

step=exit
menu 10
status=0
for _ in $(seq 600); do
    kill -0 "$app" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$app" 2>/dev/null; then fail "still running after Выход"; fi
wait "$app" || status=$?
app=""
for f in "$work"/sanitizer.*; do
    [ -s "$f" ] && fail "a sanitizer reported"
done
[ "$status" -eq 0 ] || fail "exit status $status"
echo "ok: left through the menu, exit status 0, no sanitizer report"
