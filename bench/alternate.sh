#!/usr/bin/env bash
# Runs one kvaros-bench command on each file with two builds, alternated, the order swapped
# every round, so that neither build always runs first on a busy machine. Prints one line a run:
# the build, the file, the command's figures named in FIGURES, user and system seconds, and the
# load average.
# Usage: bench/alternate.sh NEW_BENCH REF_BENCH ROUNDS "COMMAND [OPTIONS]" "FIGURES" FILE...
# Example: bench/alternate.sh build/kvaros-bench ref/kvaros-bench 21 load "load_ms bytes" big.txt
set -euo pipefail
new=$1 ref=$2 rounds=$3 command=$4 figures=$5
shift 5
out=$(mktemp)
times=$(mktemp)
trap 'rm -f "$out" "$times"' EXIT
for r in $(seq "$rounds"); do
    for f in "$@"; do
        order="new ref"
        [ $((r % 2)) = 0 ] && order="ref new"
        for b in $order; do
            bin=$new
            [ "$b" = ref ] && bin=$ref
            # shellcheck disable=SC2086 # the command's words are meant to split
            QT_QPA_PLATFORM=offscreen /usr/bin/time -f "%U %S" -o "$times" "$bin" $command "$f" >"$out" 2>/dev/null
            echo "$b $(basename "$f") $(awk -v want=" $figures " 'index(want, " " $1 " ") { printf "%s=%s ", $1, $2 }' "$out")user,sys=$(tr ' ' , <"$times") load=$(cut -d' ' -f1 /proc/loadavg)"
        done
    done
done
