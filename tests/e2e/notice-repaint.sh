#!/usr/bin/env bash
# Opens a file through "Открыть" in a real X window under Xvfb, with the keyboard, and takes a
# screenshot during the second the wait notice stays: it must show the notice, the page where the
# dialog was exactly as before the dialog opened, and no pixel of the dialog. Then the text shows.
# With KVAROS_E2E_KEEP=DIR the work folder, shots included, is copied to DIR for a look.
# Usage: notice-repaint.sh VIEWER
set -euo pipefail
viewer=$1

# shellcheck source=tests/e2e/e2e-lib.sh
. "$(dirname "$0")/e2e-lib.sh"
e2e_begin notice-repaint
e2e_display
export QT_STYLE_OVERRIDE=Fusion

book="$work/three.txt"
printf 'one\r\ntwo\r\nthree\r\n' >"$book"

"$viewer" &
app=$!

wait_window || fail "the window never showed"
wait_full_screen || fail "the window never filled the screen"
# The page before the dialog, once a shot agrees with one taken a second before: it is drawn.
settle "$work/before.png" || fail "the page never settled"

open_dialog || fail "the open dialog never showed"
# The name typed once the dialog has drawn its folder and sits still.
settle "$work/dialog.png" root 0.15 || fail "the dialog never settled"
eval "$(xdotool getwindowgeometry --shell "$dialog")"
box="${WIDTH}x${HEIGHT}+${X}+${Y}"
xdotool type --delay 5 "$book"
# The dialog as drawn with the name in it.
settle "$work/dialog.png" root 0.15 || fail "the dialog never settled"
for shot in before dialog; do
    convert "$work/$shot.png" -crop "$box" +repage "$work/$shot-box.png"
done
convert "$work/before.png" -crop 225x113+24+16 +repage "$work/before-notice.png"
xdotool key Return

# The viewer is held still (SIGSTOP) while the screen is looked at, so that no clock decides
# whether the look falls inside the notice's second: from the Return on it is let run a moment
# at a time, and once the dialog has gone each pause looks at the screen, until it shows the
# notice, or until the title has moved on, which is too late. The event loop does not run during the pause, so what the screen shows
# then stays until its end.

# Sets why to what the shot during.png shows wrong, or to nothing.
look_during() {
    why=""
    convert "$work/during.png" -crop 225x113+24+16 +repage "$work/during-notice.png"
    ink=$(compare -metric AE "$work/before-notice.png" "$work/during-notice.png" null: 2>&1 || true)
    if [ "${ink%% *}" -le 2000 ]; then
        why="the notice is not on the screen during the pause ($ink pixels)"
        return
    fi
    convert "$work/during.png" -crop "$box" +repage "$work/during-box.png"
    # Pixels that show the dialog still: as in the dialog's shot, where that differs from the page.
    left=$(convert "$work/during-box.png" "$work/dialog-box.png" "$work/before-box.png" \
        -fx '(u[0].r==u[1].r && u[0].g==u[1].g && u[0].b==u[1].b) &&
             (u[1].r!=u[2].r || u[1].g!=u[2].g || u[1].b!=u[2].b) ? 1 : 0' \
        -format '%[fx:round(mean*w*h)]' info:)
    if [ "$left" != 0 ]; then
        why="$left pixels of the dialog are still on the screen during the pause"
        return
    fi
    changed=$(compare -metric AE "$work/before-box.png" "$work/during-box.png" null: 2>&1 || true)
    [ "${changed%% *}" = 0 ] || why="where the dialog was, $changed pixels differ from the page before"
}

why="the open dialog stayed after Return"
shot_during() {
    ! xwininfo -id "$dialog" 2>/dev/null | grep -q 'IsViewable' || return 1
    import -window root "$work/during.png"
    # Read after the shot: while it still names no text, the shot was taken before the load
    # was shown.
    title=$(xdotool getwindowname "$win")
    [ "$title" = "Кварос 8-)  [0:0]" ] || fail "$why; then the title was already '$title'"
    look_during
    [ -z "$why" ]
}
held_until shot_during || fail "$why"

wait_title_is "Кварос 8-)  [3:0]" || fail "the text never showed: title '$title'"
echo "ok: the notice alone over the page during the pause, no pixel of the dialog; then '$title'"
