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
# The buses are for this run alone; the bus programs say little worth keeping.
unset DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS
dbus-run-session -- /usr/bin/python3 "$(dirname "$0")/screen-reader.py" "$viewer" \
    "$work/lines.txt" "$lines" 2> >(grep -v -e '^dbus-daemon' -e 'SpiRegistry' >&2)
