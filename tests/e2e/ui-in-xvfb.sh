#!/usr/bin/env bash
# Runs widget tests in real X windows under Xvfb, where the desktop's fonts and the window
# system decide the sizes: the menu bar at the smallest window, the help text, the font dialog.
# Usage: ui-in-xvfb.sh UI_TESTS GTEST_FILTER
set -euo pipefail
tests=$1
filter=$2

work=$(mktemp -d)
cleanup() {
    [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# shellcheck source=tests/e2e/xvfb.sh
. "$(dirname "$0")/xvfb.sh"
start_xvfb "$work" || { echo "Xvfb did not start" >&2; exit 1; }
export QT_QPA_PLATFORM=xcb HOME="$work" XDG_CONFIG_HOME="$work/.config"
unset WAYLAND_DISPLAY
"$tests" --gtest_filter="$filter"
