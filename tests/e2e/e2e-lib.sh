# shellcheck shell=bash
# Sourced by the end-to-end scripts: the start they share.
#
# e2e_begin NAME makes the work folder $work and, at exit, ends the viewer ($app), the X
# server ($xvfb) and whatever e2e_kill_at_exit was given, copies the folder to
# $KVAROS_E2E_KEEP when that is set (for a look at the shots) and removes it. fail MESSAGE
# prints "NAME: MESSAGE" and exits 1; a script may define its own fail after e2e_begin.
# e2e_display starts an X server of our own and points the toolkit and its settings there.

# shellcheck source=tests/e2e/xvfb.sh
. "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"

e2e_name=e2e
e2e_pids=()

e2e_begin() {
    e2e_name=$1
    work=$(mktemp -d)
    trap e2e_cleanup EXIT
}

e2e_cleanup() {
    local pid
    for pid in "${app:-}" "${e2e_pids[@]}" "${xvfb:-}"; do
        if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
    done
    if [ -n "${KVAROS_E2E_KEEP:-}" ]; then cp -r "$work" "$KVAROS_E2E_KEEP"; fi
    rm -rf "$work"
}

e2e_kill_at_exit() { e2e_pids+=("$1"); }

fail() {
    echo "$e2e_name: $*" >&2
    exit 1
}

# A display of our own, so parallel runs do not meet; settings go to the work folder.
e2e_display() {
    start_xvfb "$work" || fail "Xvfb did not start"
    export QT_QPA_PLATFORM=xcb HOME="$work" XDG_CONFIG_HOME="$work/.config"
    unset WAYLAND_DISPLAY
}

# wait_window [TRIES]: sets win to the viewer's first visible window, trying every 0.1 s, and
# returns 1 if none came; fails at once when the viewer ($app) is gone.
wait_window() {
    win=""
    for _ in $(seq "${1:-150}"); do
        win=$(xdotool search --onlyvisible --name '^Кварос' 2>/dev/null | head -n 1) &&
            [ -n "$win" ] && return 0
        if [ -n "${app:-}" ]; then kill -0 "$app" 2>/dev/null || fail "the viewer is gone"; fi
        sleep 0.1
    done
    return 1
}

# wait_title_is TITLE / wait_title_matches REGEX: waits up to 15 s for the viewer's window to
# show that title; sets win and title (the last one seen) and returns 1 if it never came.
wait_title_is() { e2e_wait_title is "$1"; }
wait_title_matches() { e2e_wait_title matches "$1"; }
e2e_wait_title() {
    win=""
    title=""
    for _ in $(seq 150); do
        if win=$(xdotool search --onlyvisible --name '^Кварос' 2>/dev/null | head -n 1) &&
            [ -n "$win" ]; then
            title=$(xdotool getwindowname "$win")
            if [ "$1" = is ]; then
                [ "$title" = "$2" ] && return 0
            else
                [[ $title =~ $2 ]] && return 0
            fi
        fi
        sleep 0.1
    done
    return 1
}

# focus: the keyboard to the viewer's window ($win).
focus() { xdotool windowfocus --sync "$win" 2>/dev/null || xdotool windowfocus "$win"; }
# menu N: Alt alone puts the menu bar into keyboard mode on "Файл"; N times Right moves along,
# Return runs the item (or opens "Файл" at 0).
menu() {
    focus
    xdotool key --clearmodifiers alt
    sleep 0.3
    for _ in $(seq "$1"); do
        xdotool key Right
        sleep 0.05
    done
    xdotool key Return
}

# With no window manager the program fills the screen itself, a moment after it starts.
wait_full_screen() {
    for _ in $(seq 50); do
        eval "$(xdotool getwindowgeometry --shell "$win")"
        [ "$WIDTH" = 1280 ] && [ "$HEIGHT" = 1024 ] && return 0
        sleep 0.1
    done
}
