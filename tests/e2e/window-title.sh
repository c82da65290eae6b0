#!/usr/bin/env bash
# Starts the built viewer on a fixture in a real X window under Xvfb and checks, through the
# window system, that its title shows the fixture's line count.
# Usage: window-title.sh VIEWER FIXTURE EXPECTED_TITLE
set -euo pipefail
viewer=$1
fixture=$2
expected=$3

work=$(mktemp -d)
cleanup() {
    [ -n "${app:-}" ] && kill "$app" 2>/dev/null || true
    [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# A display of our own, so parallel runs do not meet.
# shellcheck source=tests/e2e/xvfb.sh
. "$(dirname "$0")/xvfb.sh"
start_xvfb "$work" || { echo "Xvfb did not start" >&2; exit 1; }
export QT_QPA_PLATFORM=xcb HOME="$work" XDG_CONFIG_HOME="$work/.config"
unset WAYLAND_DISPLAY

"$viewer" "$fixture" &
app=$!

# The open command pauses for a second before the text is shown.
title=""
for _ in $(seq 100); do
    if id=$(xdotool search --name 'Кварос' 2>/dev/null | head -n 1) && [ -n "$id" ]; then
        title=$(xdotool getwindowname "$id")
        [ "$title" = "$expected" ] && break
    fi
    sleep 0.1
done
if [ "$title" != "$expected" ]; then
    echo "window title: '$title', expected '$expected'" >&2
    exit 1
fi
echo "ok: $title"
