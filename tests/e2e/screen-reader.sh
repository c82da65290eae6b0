#!/usr/bin/env bash
# A screen reader's view of the page in a real X window under Xvfb: the viewer and the
# reader's side (screen-reader.py) meet on an accessibility bus of their own, started from a
# session bus of their own.
# Usage: screen-reader.sh VIEWER
set -euo pipefail
viewer=$1

# shellcheck source=tests/e2e/e2e-lib.sh
. "$(dirname "$0")/e2e-lib.sh"
e2e_begin screen-reader
e2e_display

lines=300
for i in $(seq 0 $((lines - 1))); do echo "Строка $i"; done >"$work/lines.txt"
# The buses are for this run alone. The bus programs see no display: the accessibility bus
# is found through the session bus, and nothing of them outlives the session to see the X
# server go. What the bus programs say of themselves is left out.
unset DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS
display=$DISPLAY
env -u DISPLAY dbus-run-session -- env DISPLAY="$display" \
    /usr/bin/python3 "$(dirname "$0")/screen-reader.py" "$viewer" "$work/lines.txt" "$lines" \
    2> >(grep -v -e '^dbus-daemon' >&2) | { grep -v 'SpiRegistry' || true; }
