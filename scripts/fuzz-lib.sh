# Sourced by scripts/fuzz-short and scripts/fuzz-long: the list of libFuzzer targets, their
# build in build-fuzz/ with clang, and one run of a target.
# shellcheck source=scripts/jobs.sh
. scripts/jobs.sh
fuzz_targets=(store_fuzz search_fuzz parallel_wrap_fuzz loader_fuzz compose_fuzz utf8_fuzz)

# True when clang with its fuzzer runtime is there; says why not otherwise.
fuzz_toolchain() {
    if ! command -v clang++ >/dev/null 2>&1; then
        echo "$1: clang++ not found, skipped"
        return 1
    fi
    if ! echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }' |
        clang++ -x c++ -fsanitize=fuzzer - -o /dev/null 2>/dev/null; then
        echo "$1: clang has no libFuzzer runtime, skipped"
        return 1
    fi
}

fuzz_build() {
    CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DKVAROS_FUZZ=ON -DKVAROS_TESTS=OFF -DKVAROS_BENCH=OFF >/dev/null
    cmake --build build-fuzz -j "$kvaros_jobs" --target "${fuzz_targets[@]}"
}

# fuzz_run TARGET SECONDS LOG: runs the target on its committed corpus and a scratch corpus
# of its own (new inputs go there; the committed one is only read). Returns its status. An
# input that runs longer than KVAROS_FUZZ_TIMEOUT seconds (20) counts as a hang.
fuzz_run() {
    local target=$1 seconds=$2 log=$3
    local scratch="build-fuzz/corpus/$target"
    mkdir -p "$scratch" "build-fuzz/artifacts/$target" "fuzz/corpus/$target"
    # Each target's scratch files stay in a folder of its own.
    mkdir -p "build-fuzz/tmp/$target"
    # Leaks of system libraries at exit are theirs; tests/e2e/lsan-system.supp names each.
    TMPDIR="$PWD/build-fuzz/tmp/$target" \
        LSAN_OPTIONS="suppressions=$PWD/tests/e2e/lsan-system.supp:print_suppressions=0" \
        build-fuzz/"$target" "$scratch" "fuzz/corpus/$target" -max_total_time="$seconds" \
        -max_len=16384 -timeout="${KVAROS_FUZZ_TIMEOUT:-20}" -rss_limit_mb=4096 -print_final_stats=1 \
        -artifact_prefix="build-fuzz/artifacts/$target/" >"$log" 2>&1
}

# fuzz_summary LOG: "N executions, cov C, ft F, corpus K" from a finished run's log.
fuzz_summary() {
    local runs cov
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$1" | tail -1)
    cov=$(grep -E '^#[0-9]+' "$1" | tail -1 |
        sed -n 's/.*cov: \([0-9]*\) ft: \([0-9]*\) corp: \([0-9]*\).*/cov \1, ft \2, corpus \3/p')
    echo "${runs:-?} executions, ${cov:-no coverage line}"
}

# Line coverage of the sources under src/ that a target's corpus reaches, from a build of
# its own with clang's source-based coverage; skipped without llvm-cov.
fuzz_coverage_build() {
    command -v llvm-cov >/dev/null 2>&1 && command -v llvm-profdata >/dev/null 2>&1 || return 1
    local flags="-fprofile-instr-generate -fcoverage-mapping"
    CC=clang CXX=clang++ cmake -S . -B build-fuzzcov -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DKVAROS_FUZZ=ON -DKVAROS_TESTS=OFF -DKVAROS_BENCH=OFF -DCMAKE_CXX_FLAGS="$flags" \
        -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
    cmake --build build-fuzzcov -j "$kvaros_jobs" --target "${fuzz_targets[@]}" >/dev/null
}

# fuzz_coverage TARGET: one line per source file it reaches, "lines covered/lines (percent)".
fuzz_coverage() {
    local target=$1 out="build-fuzzcov/$1"
    mkdir -p "build-fuzz/corpus/$target" "build-fuzz/tmp/$target"
    rm -f "$out".*.profraw
    TMPDIR="$PWD/build-fuzz/tmp/$target" LLVM_PROFILE_FILE="$out.%p.profraw" \
        "build-fuzzcov/$target" -runs=0 "build-fuzz/corpus/$target" "fuzz/corpus/$target" \
        >"$out.coverage.log" 2>&1 || return 1
    llvm-profdata merge -sparse "$out".*.profraw -o "$out.profdata"
    llvm-cov report "build-fuzzcov/$target" -instr-profile="$out.profdata" "$PWD/src" |
        awk '$1 ~ /\.(cpp|h)$/ && $8 + 0 > 0 {
            printf "    %-32s lines %5d of %5d covered (%s)\n", $1, $8 - $9, $8, $10 }'
}
