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
        # A viewer held still (held_until) takes the signal only once let go.
        if [ -n "$pid" ]; then kill "$pid" 2>/dev/null && kill -CONT "$pid" 2>/dev/null || true; fi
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

# A busy machine (a whole parallel test run, a sanitizer build) can hold the viewer up for many
# seconds: waits are for a condition, up to this many seconds.
e2e_patience=${KVAROS_E2E_PATIENCE:-60}

# wait_window: sets win to the viewer's first visible window, trying every 0.1 s, and returns 1
# if none came; fails at once when the viewer ($app) is gone.
wait_window() {
    win=""
    local deadline=$((SECONDS + e2e_patience))
    while [ "$SECONDS" -lt "$deadline" ]; do
        win=$(xdotool search --onlyvisible --name '^Кварос' 2>/dev/null | head -n 1) &&
            [ -n "$win" ] && return 0
        if [ -n "${app:-}" ]; then kill -0 "$app" 2>/dev/null || fail "the viewer is gone"; fi
        sleep 0.1
    done
    return 1
}

# wait_title_is TITLE / wait_title_matches REGEX: waits for the viewer's window to show that
# title; sets win and title (the last one seen) and returns 1 if it never came.
wait_title_is() { e2e_wait_title is "$1"; }
wait_title_matches() { e2e_wait_title matches "$1"; }
e2e_wait_title() {
    win=""
    title=""
    local deadline=$((SECONDS + e2e_patience))
    while [ "$SECONDS" -lt "$deadline" ]; do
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
    local deadline=$((SECONDS + e2e_patience))
    while [ "$SECONDS" -lt "$deadline" ]; do
        eval "$(xdotool getwindowgeometry --shell "$win")"
        [ "$WIDTH" = 1280 ] && [ "$HEIGHT" = 1024 ] && return 0
        sleep 0.1
    done
    return 1
}

# wait_dialog: sets dialog (and dialog_name) to a window of the viewer's own (the process of
# $win) that is neither $win nor a menu (menus carry the program's name as theirs), once it
# holds the keyboard: keys typed before then would go to the main window, which a dialog
# blocks. Returns 1 if none came.
wait_dialog() {
    dialog=""
    dialog_name=""
    local deadline=$((SECONDS + e2e_patience)) w name pid
    pid=$(xdotool getwindowpid "$win")
    while [ "$SECONDS" -lt "$deadline" ]; do
        for w in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
            [ "$w" != "$win" ] || continue
            name=$(xdotool getwindowname "$w" 2>/dev/null) || continue
            case $name in Кварос | kvaros) continue ;; esac
            if [ "$(xdotool getwindowfocus 2>/dev/null)" = "$w" ]; then
                dialog=$w
                dialog_name=$name
                return 0
            fi
        done
        kill -0 "$pid" 2>/dev/null || fail "the viewer is gone"
        sleep 0.1
    done
    return 1
}

# open_dialog: "Открыть" from "Файл" with the keyboard; sets dialog as wait_dialog does, or
# returns 1. Keys given before the window held the keyboard are lost; they are safe to give again.
open_dialog() {
    local attempt
    for attempt in 1 2; do
        menu 0
        sleep 0.3
        xdotool key Return
        wait_dialog && return 0
        xdotool key Escape Escape
    done
    return 1
}

# settle SHOT [WINDOW [SECONDS]]: a shot of WINDOW (the whole screen) once it agrees with one
# taken SECONDS (1) before: what the viewer was asked to draw is drawn by then. Returns 1 if it
# never settled.
settle() {
    local shot=$1 window=${2:-root} pause=${3:-1} deadline=$((SECONDS + e2e_patience)) same
    import -window "$window" "$shot"
    while [ "$SECONDS" -lt "$deadline" ]; do
        sleep "$pause"
        import -window "$window" "$work/settle.png"
        same=$(compare -metric AE "$shot" "$work/settle.png" null: 2>&1 || true)
        [ "${same%% *}" != 0 ] || return 0
        mv "$work/settle.png" "$shot"
    done
    return 1
}

# held_until CHECK...: runs CHECK with the viewer held still (SIGSTOP), letting it run a moment
# between tries, until CHECK holds; returns 1 if it never does. While it is held the screen
# cannot change, so a look that a busy machine makes slow still sees what the viewer shows
# only for a moment (the notice's second).
held_until() {
    local deadline=$((SECONDS + e2e_patience)) status
    while [ "$SECONDS" -lt "$deadline" ]; do
        kill -STOP "$app"
        status=0
        "$@" || status=$?
        kill -CONT "$app"
        [ "$status" -ne 0 ] || return 0
        sleep 0.01
    done
    return 1
}
