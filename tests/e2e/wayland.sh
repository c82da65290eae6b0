#!/usr/bin/env bash
# The built viewer under a Wayland compositor of its own (weston on its headless back end, with
# its own XDG_RUNTIME_DIR): a book named on the command line opens once the window is shown
# (its empty page is seen first), the page is drawn (seen on the compositor's screenshots) and
# the title bar shows the new title, the viewer is still
# running, and SIGTERM closes it with status 0 and nothing on standard error.
# Usage: wayland.sh VIEWER BOOK
set -euo pipefail
viewer=$1
book=$2

# shellcheck source=tests/e2e/e2e-lib.sh
. "$(dirname "$0")/e2e-lib.sh"
e2e_begin wayland
export HOME="$work" XDG_CONFIG_HOME="$work/.config" XDG_RUNTIME_DIR="$work/run"
mkdir -m 700 "$XDG_RUNTIME_DIR" "$work/shots"
unset DISPLAY
socket=kvaros-wayland

# Newer weston names the back end "headless", older only "headless-backend.so"; the pixman
# renderer, for the screenshots, is --renderer on newer ones.
compositor=""
for start in "--backend=headless --renderer=pixman" "--backend=headless-backend.so --use-pixman"; do
    # shellcheck disable=SC2086
    weston $start --debug --width=1024 --height=768 --socket="$socket" --idle-time=0 \
        >"$work/weston.log" 2>&1 &
    compositor=$!
    for _ in $(seq 100); do
        [ -S "$XDG_RUNTIME_DIR/$socket" ] && break
        kill -0 "$compositor" 2>/dev/null || break
        sleep 0.05
    done
    [ -S "$XDG_RUNTIME_DIR/$socket" ] && break
    kill "$compositor" 2>/dev/null || true
    compositor=""
done
[ -n "$compositor" ] || fail "weston did not start: $(tail -n 3 "$work/weston.log")"
e2e_kill_at_exit "$compositor"
export WAYLAND_DISPLAY=$socket QT_QPA_PLATFORM=wayland

"$viewer" "$book" 2>"$work/err" &
app=$!

# Sets light and dark to the pixels of the lower part of the page, clear of the notice and
# the menu bar: the light page (not the compositor's dark background) and the text on it.
measure() {
    light=$(convert "$1" -crop 900x400+10+300 +repage -colorspace Gray -threshold 80% \
        -format '%[fx:round(mean*w*h)]' info:)
    dark=$(convert "$1" -crop 900x400+10+300 +repage -colorspace Gray -threshold 50% -negate \
        -format '%[fx:round(mean*w*h)]' info:)
}
page_drawn() { measure "$1" && [ "$light" -gt 250000 ] && [ "$dark" -gt 1000 ]; }
page_empty() { measure "$1" && [ "$light" -gt 250000 ] && [ "$dark" -lt 50 ]; }
drawn=""
for _ in $(seq 150); do
    if ! kill -0 "$app" 2>/dev/null; then
        status=0
        wait "$app" || status=$?
        app=""
        fail "the viewer ended with status $status (a crash is 139): $(cat "$work/err")"
    fi
    rm -f "$work/shots"/*.png
    (cd "$work/shots" && weston-screenshooter >/dev/null 2>&1) || true
    shots=("$work/shots"/*.png)
    shot=${shots[0]}
    [ -e "$shot" ] || shot=""
    if [ -n "$shot" ] && page_drawn "$shot"; then
        drawn=$shot
        break
    fi
    # The last look at the empty page, once the compositor has faded the window in.
    if [ -n "$shot" ] && page_empty "$shot"; then
        cp "$shot" "$work/empty.png"
    fi
    sleep 0.1
done
[ -n "$drawn" ] || fail "the page was never drawn: $(cat "$work/err")"
cp "$drawn" "$work/page.png"
# Still running a moment later: the page was not the last thing it did.
sleep 0.5
kill -0 "$app" 2>/dev/null || fail "the viewer ended after drawing: $(cat "$work/err")"
# The window was on the screen, its page empty, during the notice's second before the text:
# the file opened once the window was shown.
[ -e "$work/empty.png" ] || fail "the empty page was never on the screen before the text"
# The title bar the toolkit draws shows the new title ([lines:0]), not the empty window's.
rm -f "$work/shots"/*.png
(cd "$work/shots" && weston-screenshooter >/dev/null 2>&1) || true
shots=("$work/shots"/*.png)
[ -e "${shots[0]}" ] || fail "no screenshot after the page was drawn"
convert "$work/empty.png" -crop 1024x30+0+32 +repage "$work/title-before.png"
convert "${shots[0]}" -crop 1024x30+0+32 +repage "$work/title-after.png"
titles=$(compare -metric AE "$work/title-before.png" "$work/title-after.png" null: 2>&1 || true)
[[ ${titles%% *} =~ ^[0-9]+$ ]] || fail "the title bars could not be compared: $titles"
[ "${titles%% *}" != 0 ] || fail "the title bar still shows the empty window's title"

kill -TERM "$app"
status=0
wait "$app" || status=$?
app=""
[ "$status" -eq 0 ] || fail "closed with status $status: $(cat "$work/err")"
# Nothing on standard error but the toolkit's own notes on what the compositor lacks.
if grep -qv '^qt\.qpa\.' "$work/err"; then fail "standard error: $(cat "$work/err")"; fi
echo "ok: the book drawn under Wayland, closed with status 0"
