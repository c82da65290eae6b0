#!/usr/bin/env bash
# The window's identity as the window system sees it, in a real X window under Xvfb: the
# class in WM_CLASS is the launcher's StartupWMClass (so docks tie the window to its
# launcher), the window has an icon, the title the window manager shows is the window's own,
# and a message box is titled with the display name "Кварос".
# With ICON_SIZE the icon must hold an image of that size (the theme's icons have sizes the
# built-in one lacks, so this tells which of the two the window took); with NO_ICON_SIZE it
# must not.
# Usage: identity.sh VIEWER DESKTOP_FILE FIXTURE [XDG_DATA_DIRS]
set -euo pipefail
viewer=$(realpath "$1")
desktop=$2
fixture=$3

# shellcheck source=tests/e2e/e2e-lib.sh
. "$(dirname "$0")/e2e-lib.sh"
e2e_begin identity
e2e_display
if [ $# -ge 4 ]; then export XDG_DATA_DIRS=$4; fi

# window_named NAME_REGEX: the id of the first window whose name matches.
window_named() {
    local id
    for _ in $(seq 100); do
        if id=$(xdotool search --name "$1" 2>/dev/null | head -n 1) && [ -n "$id" ]; then
            echo "$id"
            return 0
        fi
        sleep 0.1
    done
    return 1
}

"$viewer" "$fixture" &
app=$!
expected="Кварос 8-)  [3:0]"
win=$(window_named '^Кварос 8-\)') || fail "no main window"
for _ in $(seq 50); do
    [ "$(xdotool getwindowname "$win")" = "$expected" ] && break
    sleep 0.1
done
title=$(xdotool getwindowname "$win")
[ "$title" = "$expected" ] || fail "the window manager shows '$title', expected '$expected'"

class=$(xprop -id "$win" WM_CLASS)
[ "$class" = 'WM_CLASS(STRING) = "kvaros", "kvaros"' ] || fail "$class"
startup=$(sed -n 's/^StartupWMClass=//p' "$desktop")
[[ $class == *", \"$startup\"" ]] || fail "StartupWMClass '$startup' is not the class in $class"

icon=$(xprop -id "$win" _NET_WM_ICON)
[[ $icon == *"Icon (48 x 48)"* ]] || fail "no 48 x 48 window icon: ${icon:0:200}"
if [ -n "${ICON_SIZE:-}" ]; then
    [[ $icon == *"Icon ($ICON_SIZE x $ICON_SIZE)"* ]] || fail "no $ICON_SIZE px icon: not the theme's"
fi
if [ -n "${NO_ICON_SIZE:-}" ]; then
    [[ $icon != *"Icon ($NO_ICON_SIZE x $NO_ICON_SIZE)"* ]] || fail "a $NO_ICON_SIZE px icon: not the built-in one"
fi

# Not a regular file: the open command's message box, titled with the display name. The first
# viewer stays: when its last client leaves, the X server resets and refuses clients a while.
"$viewer" /dev/null &
e2e_kill_at_exit $!
box=$(window_named '^Кварос$') || fail "no message box titled 'Кварос'"
[ "$(xdotool getwindowname "$box")" = "Кварос" ] || fail "message box titled '$(xdotool getwindowname "$box")'"
echo "ok: class $class, icon, title '$title', message box 'Кварос'"
