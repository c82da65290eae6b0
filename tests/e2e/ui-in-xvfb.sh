#!/usr/bin/env bash
# Runs widget tests in real X windows under Xvfb, where the desktop's fonts and the window
# system decide the sizes: the menu bar at the smallest window, the help text, the font dialog.
# Usage: ui-in-xvfb.sh UI_TESTS GTEST_FILTER
set -euo pipefail
tests=$1
filter=$2

# shellcheck source=tests/e2e/e2e-lib.sh
. "$(dirname "$0")/e2e-lib.sh"
e2e_begin ui-in-xvfb
e2e_display
"$tests" --gtest_filter="$filter"
