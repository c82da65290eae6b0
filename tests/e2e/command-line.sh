#!/usr/bin/env bash
# The command line of the built viewer: --help and --version answer without any display (and
# end with status 1 when their text cannot be written), an
# unknown option (the toolkit's own -reverse and -platform included) ends with status 2 and a
# message, no display ends with status 1 and a message instead of an abort, and "--" ends the
# options, so that "kvaros -- -reverse" opens a file named "-reverse" (checked by the window
# title in a real X window under Xvfb).
# Usage: command-line.sh VIEWER FIXTURE VERSION
set -euo pipefail
viewer=$(realpath "$1")
fixture=$2
version=$3

# shellcheck source=tests/e2e/e2e-lib.sh
. "$(dirname "$0")/e2e-lib.sh"
e2e_begin "command line"
export HOME="$work" XDG_CONFIG_HOME="$work/.config"

# run ARGS...: runs the viewer with no display at all; sets status, out and err.
run() {
    status=0
    env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$viewer" "$@" \
        >"$work/out" 2>"$work/err" || status=$?
    out=$(cat "$work/out")
    err=$(cat "$work/err")
}

for option in --help -h; do
    run "$option"
    [ "$status" -eq 0 ] || fail "$option: status $status, $err"
    [[ $out == "Использование: kvaros "* ]] || fail "$option printed: $out"
    [[ $out == *"--version"* && $out == *" -- "* ]] || fail "$option does not name the options"
    [ -z "$err" ] || fail "$option wrote to stderr: $err"
done
run --version
[ "$status" -eq 0 ] && [ "${out%%$'\n'*}" = "kvaros $version" ] || fail "--version: status $status, '$out'"
[[ $out == *$'\nCopyright (c) '*$'\nЛицензия MIT'* ]] || fail "--version names no copyright or licence: $out"

# An answer that cannot be written is an error: a full device, a closed output.
for option in --help --version; do
    status=0
    env -u DISPLAY -u WAYLAND_DISPLAY "$viewer" "$option" >/dev/full 2>"$work/err" || status=$?
    [ "$status" -eq 1 ] || fail "$option >/dev/full: status $status"
    [ "$(cat "$work/err")" = "kvaros: ошибка записи: на устройстве не осталось места" ] ||
        fail "$option >/dev/full: stderr '$(cat "$work/err")'"
    status=0
    env -u DISPLAY -u WAYLAND_DISPLAY "$viewer" "$option" >&- 2>"$work/err" || status=$?
    [ "$status" -eq 1 ] && [[ $(cat "$work/err") == "kvaros: ошибка записи: "* ]] ||
        fail "$option with standard output closed: status $status, '$(cat "$work/err")'"
done

for args in "-reverse" "-platform offscreen" "-qwindowtitle x" "--bogus" "-x"; do
    # shellcheck disable=SC2086
    run $args "$fixture"
    first=${args%% *}
    [ "$status" -eq 2 ] || fail "$args: status $status"
    [[ $err == "kvaros: неизвестный параметр «$first»"* ]] || fail "$args: stderr '$err'"
    [ -z "$out" ] || fail "$args wrote to stdout: $out"
done
run "$fixture" "$fixture"
[ "$status" -eq 2 ] && [[ $err == *"только один файл"* ]] || fail "two files: $status, '$err'"

# A file to open, but nowhere to show it.
run "$fixture"
[ "$status" -eq 1 ] || fail "no display: status $status (an abort is 134), $err"
# The program's own words come first, before any line of the toolkit's.
[[ ${err%%$'\n'*} == "kvaros: нет связи с графическим дисплеем"* ]] || fail "no display: stderr '$err'"
status=0
env -u WAYLAND_DISPLAY DISPLAY=:999 QT_QPA_PLATFORM=xcb "$viewer" "$fixture" 2>"$work/err" ||
    status=$?
[ "$status" -eq 1 ] && grep -q 'DISPLAY=:999' "$work/err" || fail "display :999: status $status"
[[ $(head -n 1 "$work/err") == "kvaros: нет связи с графическим дисплеем (DISPLAY=:999)"* ]] ||
    fail "display :999: the first line is '$(head -n 1 "$work/err")'"
# Under Wayland too, where libwayland writes its own line as well.
status=0
env -u DISPLAY WAYLAND_DISPLAY=nowhere XDG_RUNTIME_DIR="$work" QT_QPA_PLATFORM=wayland \
    "$viewer" "$fixture" 2>"$work/err" || status=$?
if [ "$status" -eq 1 ]; then
    [[ $(head -n 1 "$work/err") == "kvaros: нет связи с графическим дисплеем (WAYLAND_DISPLAY=nowhere)"* ]] ||
        fail "no Wayland display: the first line is '$(head -n 1 "$work/err")'"
else
    echo "no Wayland plugin (status $status): that case not run"
fi

# "--" ends the options: a file named like one of the toolkit's options opens.
if ! command -v Xvfb >/dev/null || ! command -v xdotool >/dev/null; then
    echo "Xvfb or xdotool missing: '-- -reverse' not started"
    exit 0
fi
cp "$fixture" "$work/-reverse"
e2e_display
(cd "$work" && exec "$viewer" -- -reverse) &
app=$!
expected="Кварос 8-)  [3:0]"
wait_title_is "$expected" ||
    fail "'-- -reverse': title '$title', expected '$expected'"
echo "ok: --help, --version, unknown options, no display and '-- -reverse'"
