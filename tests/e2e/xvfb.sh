# Sourced by the end-to-end scripts: start_xvfb DIR starts an X server of our own (its screen
# KVAROS_XVFB_SCREEN, 1280x1024x24 unless set), sets DISPLAY
# and xvfb (its process), and returns once the server answers.
#
# Servers started at the same moment by parallel tests can race for one display number, and
# the loser's display then vanishes under its client; the starts are therefore taken one at
# a time under a lock, and a server that does not answer is started again. The server never
# resets when its last client leaves (-noreset): the probe below is such a client, and a
# viewer connecting during the reset that would follow finds no display.
start_xvfb() {
    local dir=$1 attempt
    for attempt in 1 2 3; do
        rm -f "$dir/display"
        (
            flock 9
            Xvfb -displayfd 3 -screen 0 "${KVAROS_XVFB_SCREEN:-1280x1024x24}" -nolisten tcp -noreset 3>"$dir/display" 9>&- \
                2>/dev/null &
            echo $! >"$dir/xvfb.pid"
            for _ in $(seq 200); do [ -s "$dir/display" ] && break; sleep 0.05; done
        ) 9>"${TMPDIR:-/tmp}/kvaros-xvfb.lock"
        xvfb=$(cat "$dir/xvfb.pid")
        if [ -s "$dir/display" ]; then
            export DISPLAY=":$(cat "$dir/display")"
            for _ in $(seq 100); do
                xdpyinfo >/dev/null 2>&1 && return 0
                sleep 0.05
            done
        fi
        kill "$xvfb" 2>/dev/null || true
        echo "Xvfb did not answer (attempt $attempt)" >&2
    done
    return 1
}
