#!/usr/bin/env bash
# F11 in bursts under a real window manager, which answers each state request late: after any
# number of presses with no delay the window is full screen when that number is odd, and
# otherwise as it was before, maximised or normal at its own place and size. The offscreen
# platform of the unit tests answers at once and never shows this.
# Usage: full-screen.sh VIEWER
set -euo pipefail
viewer=$1

# shellcheck source=tests/e2e/e2e-lib.sh
. "$(dirname "$0")/e2e-lib.sh"
e2e_begin full-screen
e2e_display

# The manager's default keys, and one of ours to take the maximised state off.
cat >"$work/rc.xml" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <keyboard>
    <keybind key="C-A-u"><action name="Unmaximize"/></keybind>
  </keyboard>
</openbox_config>
EOF
openbox --sm-disable --config-file "$work/rc.xml" >"$work/openbox.log" 2>&1 &
e2e_kill_at_exit $!
for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' || fail "the window manager did not start"

for i in $(seq 0 999); do echo "line $i"; done >"$work/lines.txt"
"$viewer" "$work/lines.txt" &
app=$!
top=0
wait_title_is "Кварос 8-)  [1000:0]" || fail "the text never showed: '$title'"

# The state as the window manager holds it: full, max or normal, and the geometry.
look() {
    local states
    states=$(xprop -id "$win" _NET_WM_STATE)
    if [[ $states == *_NET_WM_STATE_FULLSCREEN* ]]; then
        state=full
    elif [[ $states == *_NET_WM_STATE_MAXIMIZED_VERT* && $states == *_NET_WM_STATE_MAXIMIZED_HORZ* ]]; then
        state=max
    else
        state=normal
    fi
    eval "$(xdotool getwindowgeometry --shell "$win")"
    seen="$state ${WIDTH}x${HEIGHT}+$X+$Y"
}

# wait_for STATE GEOMETRY: up to 10 s for the window to be so.
wait_for() {
    for _ in $(seq 100); do
        look
        [ "$seen" = "$1 $2" ] && return 0
        sleep 0.1
    done
    return 1
}

# Down after the presses moves the page a line: once the title says so, the viewer has taken
# every press, and what is left is the manager's answers.
presses() {
    local i
    for i in $(seq "$1"); do xdotool key F11; done
    top=$((top + 1))
    xdotool key Down
    wait_title_is "Кварос 8-)  [1000:$top]" || fail "$1 presses: Down did not move the page"
}

# bursts STATE GEOMETRY: each burst from that state and geometry ends where the count of presses says.
bursts() {
    local n
    for n in 1 2 50 51 200 201; do
        presses "$n"
        if [ $((n % 2)) = 1 ]; then
            wait_for full 1280x1024+0+0 || fail "from $1, after $n presses: $seen, expected full"
            presses 1
        fi
        wait_for "$1" "$2" || fail "from $1, after $n presses and back: $seen, expected $1 $2"
    done
}

for _ in $(seq 100); do look; [ "$state" = max ] && break; sleep 0.1; done
[ "$state" = max ] || fail "the window did not start maximised: $seen"
maximised=${seen#max }
bursts max "$maximised"

# A normal window, smaller than the screen.
xdotool windowfocus --sync "$win" 2>/dev/null || true
xdotool key ctrl+alt+u
for _ in $(seq 100); do look; [ "$state" = normal ] && break; sleep 0.1; done
[ "$state" = normal ] || fail "the window did not leave the maximised state: $seen"
xdotool windowsize "$win" 700 500
for _ in $(seq 100); do look; [ "${WIDTH}x${HEIGHT}" = 700x500 ] && break; sleep 0.1; done
[ "${WIDTH}x${HEIGHT}" = 700x500 ] || fail "the window did not take 700x500: $seen"
normal=${seen#normal }
bursts normal "$normal"
echo "ok: every burst from maximised ($maximised) and from normal ($normal) came back"
