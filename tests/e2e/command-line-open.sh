#!/usr/bin/env bash
# A file named on the command line, in a real X window under Xvfb: it opens once the window is
# on the screen, so the wait notice is seen during its second as it is from the menu, and
# then the title shows the file's line count. A name that cannot be opened is told on
# standard error and in a message box titled «Кварос»; once that is closed the window is
# empty and still answers the menu, and "Выход" ends the program with status 0.
# With KVAROS_E2E_KEEP=DIR the work folder, shots included, is copied to DIR for a look.
# Usage: command-line-open.sh VIEWER FIXTURE EXPECTED_TITLE
set -euo pipefail
viewer=$1
fixture=$2
expected=$3

# shellcheck source=tests/e2e/e2e-lib.sh
. "$(dirname "$0")/e2e-lib.sh"
e2e_begin "command-line open"
e2e_display
export QT_STYLE_OVERRIDE=Fusion

"$viewer" "$fixture" &
app=$!
wait_window || fail "the window never showed"

# Whether the shot shows the notice over the top left of the page: its white memo with the
# two dark lines of text on it. The empty page is grey, a window not painted yet black.
notice_shown() {
    local white dark
    white=$(convert "$1" -crop 300x220+0+0 +repage -colorspace Gray -threshold 98% \
        -format '%[fx:round(mean*w*h)]' info:)
    dark=$(convert "$1" -crop 300x220+0+0 +repage -colorspace Gray -threshold 40% -negate \
        -format '%[fx:round(mean*w*h)]' info:)
    [ "$white" -gt 12000 ] && [ "$dark" -gt 50 ] && [ "$dark" -lt 5000 ]
}

# The viewer is held still (SIGSTOP) at each look, so that no clock decides whether the look
# falls inside the notice's second; the event loop does not run during the pause, so what the
# screen shows then stays until its end.
let_go() { kill -CONT "$app" 2>/dev/null || true; }
seen=""
for _ in $(seq 300); do
    kill -STOP "$app"
    import -window "$win" "$work/during.png" 2>/dev/null || true
    # Read after the shot: while it still names no text, the shot was taken before the load
    # was shown.
    title=$(xdotool getwindowname "$win")
    if [ "$title" != "Кварос 8-)  [0:0]" ]; then
        let_go
        fail "the notice was never on the screen before the title became '$title'"
    fi
    if [ -s "$work/during.png" ] && notice_shown "$work/during.png"; then
        seen=yes
        let_go
        break
    fi
    let_go
    sleep 0.01
done
[ -n "$seen" ] || fail "the notice never showed"
wait_title_is "$expected" || fail "the text never showed: '$title', expected '$expected'"
kill "$app"
wait "$app" || true
app=""
echo "ok: the notice seen during the pause, then '$title'"

# A name that cannot be opened.
missing="$work/no such book.txt"
"$viewer" "$missing" 2>"$work/err" &
app=$!
wait_window || fail "the window never showed for a missing file"
main=$win
box=""
for _ in $(seq 100); do
    box=$(xdotool search --onlyvisible --name '^Кварос$' 2>/dev/null | head -n 1) &&
        [ -n "$box" ] && break
    kill -0 "$app" 2>/dev/null || fail "the viewer is gone"
    sleep 0.1
done
[ -n "$box" ] || fail "no message box titled «Кварос» for a missing file"
grep -qF "«$missing»: нет такого файла" "$work/err" || fail "standard error: $(cat "$work/err")"
xdotool windowfocus --sync "$box" 2>/dev/null || xdotool windowfocus "$box"
xdotool key Return
for _ in $(seq 50); do
    xdotool search --onlyvisible --name '^Кварос$' >/dev/null 2>&1 || break
    sleep 0.1
done
if xdotool search --onlyvisible --name '^Кварос$' >/dev/null 2>&1; then fail "the box stayed"; fi
[ "$(xdotool getwindowname "$main")" = "Кварос 8-)  [0:0]" ] || fail "the window is not empty"

# "Выход" on the menu bar, reached with the keyboard: Alt, then ten steps to the right.
status=""
for _ in 1 2 3; do
    xdotool windowfocus --sync "$main" 2>/dev/null || xdotool windowfocus "$main"
    xdotool key --clearmodifiers alt
    sleep 0.3
    xdotool key --delay 50 Right Right Right Right Right Right Right Right Right Right Return
    for _ in $(seq 30); do
        kill -0 "$app" 2>/dev/null || break
        sleep 0.1
    done
    if ! kill -0 "$app" 2>/dev/null; then
        status=0
        wait "$app" || status=$?
        break
    fi
    xdotool key Escape Escape
done
app=""
[ "$status" = 0 ] || fail "after the message, «Выход» ended with status '${status:-none}'"
echo "ok: a missing name told on standard error and in a box; the window then left with status 0"
