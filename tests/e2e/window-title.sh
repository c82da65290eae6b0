#!/usr/bin/env bash
# Starts the built viewer on a fixture in a real X window under Xvfb and checks, through the
# window system, that its title shows the fixture's line count.
# Usage: window-title.sh VIEWER FIXTURE EXPECTED_TITLE
set -euo pipefail
viewer=$1
fixture=$2
expected=$3

# shellcheck source=tests/e2e/e2e-lib.sh
. "$(dirname "$0")/e2e-lib.sh"
e2e_begin "window title"
e2e_display

"$viewer" "$fixture" &
app=$!

# The open command pauses for a second before the text is shown.
wait_title_is "$expected" || fail "'$title', expected '$expected'"
echo "ok: $title"
