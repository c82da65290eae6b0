#!/usr/bin/env bash
# The built viewer under a Wayland compositor of its own (weston on its headless back end, with
# its own XDG_RUNTIME_DIR): a book named on the command line opens, the page is drawn (seen on
# the compositor's screenshots), the viewer is still running, and SIGTERM closes it with
# status 0 and nothing on standard error.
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

# Whether the lower part of the page, clear of the notice and the menu bar, shows text: mostly
# the light page (not the compositor's dark background), with a thousand dark pixels on it.
page_drawn() {
    local light dark
    light=$(convert "$1" -crop 900x400+10+300 +repage -colorspace Gray -threshold 80% \
        -format '%[fx:round(mean*w*h)]' info:)
    dark=$(convert "$1" -crop 900x400+10+300 +repage -colorspace Gray -threshold 50% -negate \
        -format '%[fx:round(mean*w*h)]' info:)
    [ "$light" -gt 250000 ] && [ "$dark" -gt 1000 ]
}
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
    sleep 0.1
done
[ -n "$drawn" ] || fail "the page was never drawn: $(cat "$work/err")"
cp "$drawn" "$work/page.png"
# Still running a moment later: the page was not the last thing it did.
sleep 0.5
kill -0 "$app" 2>/dev/null || fail "the viewer ended after drawing: $(cat "$work/err")"

kill -TERM "$app"
status=0
wait "$app" || status=$?
app=""
[ "$status" -eq 0 ] || fail "closed with status $status: $(cat "$work/err")"
[ ! -s "$work/err" ] || fail "standard error: $(cat "$work/err")"
echo "ok: the book drawn under Wayland, closed with status 0"
