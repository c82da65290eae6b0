#!/usr/bin/env bash
# Under a low limit of open files (ulimit -n), in a real X window under Xvfb: at 16 the viewer
# shows its file and its open dialog and stays up; at 8 (ten times) and 4, too few for the
# toolkit, it ends with status 1 and a message saying why instead of an abort.
# Usage: few-descriptors.sh VIEWER FIXTURE
set -euo pipefail
viewer=$(realpath "$1")
fixture=$2

# shellcheck source=tests/e2e/e2e-lib.sh
. "$(dirname "$0")/e2e-lib.sh"
e2e_begin few-descriptors
e2e_display

# limited N ARGS...: the viewer under a limit of N descriptors, none inherited but the three
# standard ones, its errors in $work/err.
limited() {
    local n=$1
    shift
    (
        for f in /proc/$BASHPID/fd/*; do
            fd=${f##*/}
            if [ "$fd" -gt 2 ]; then eval "exec $fd>&-"; fi
        done
        ulimit -n "$n"
        exec "$viewer" "$@"
    ) 2>"$work/err"
}

# alive: the viewer runs still (one ended but not yet waited for is a zombie).
alive() {
    local state
    state=$(ps -o stat= -p "$app" 2>/dev/null) && [[ $state != Z* ]]
}
ended() {
    local status=0
    wait "$app" || status=$?
    echo "few-descriptors: at 16 the viewer ended $1 with status $status (a trap is 133): $(cat "$work/err")" >&2
    exit 1
}

limited 16 "$fixture" &
app=$!
wait_title_matches '^Кварос 8-\)  \[[1-9][0-9]*:0\]$' || { alive || ended "before its title"; fail "at 16: title '$title'"; }
# "Открыть": the first item of "Файл"; the dialog starts threads of its own.
wait_full_screen || { alive || ended "before it filled the screen"; fail "at 16 the window never filled the screen"; }
# The viewer at 16 ending is told apart from a dialog that never came.
fail() {
    if [ -n "$app" ] && ! alive; then ended "($*)"; fi
    echo "few-descriptors: $*" >&2
    exit 1
}
open_dialog || fail "at 16 the open dialog did not open"
xdotool key Escape
deadline=$((SECONDS + e2e_patience))
while xwininfo -id "$dialog" 2>/dev/null | grep -q IsViewable; do
    alive || ended "while its open dialog closed"
    [ "$SECONDS" -lt "$deadline" ] || fail "at 16 the open dialog stayed after Escape"
    sleep 0.1
done
# Up a moment longer, the dialog's threads ending.
sleep 1
alive || ended "after its open dialog"
kill "$app"
wait "$app" 2>/dev/null || true
app=""

# Too few for the toolkit's threads (8), or for its plugins (4). At 8 a thread of the toolkit
# is refused while the others start and end theirs: the ending is tried several times, as a
# refusal told apart from a crash only by chance would pass once.
for n in 8 8 8 8 8 8 8 8 8 8 4; do
    status=0
    limited "$n" "$fixture" || status=$?
    [ "$status" -eq 1 ] || fail "at $n: status $status (a trap is 133, an abort 134): $(cat "$work/err")"
    grep -q 'недостаточно дескрипторов файлов' "$work/err" || fail "at $n: stderr '$(cat "$work/err")'"
done
echo "ok: at 16 the viewer ran and showed «$dialog_name»; at 8 and 4 it said why it cannot run"
