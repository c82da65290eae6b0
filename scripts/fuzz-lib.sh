# Sourced by scripts/fuzz-short and scripts/fuzz-long: the list of libFuzzer targets, their
# build in build-fuzz/ with clang, and one run of a target.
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
    cmake --build build-fuzz -j "$(nproc)" --target "${fuzz_targets[@]}"
}

# fuzz_run TARGET SECONDS LOG: runs the target on its committed corpus and a scratch corpus
# of its own (new inputs go there; the committed one is only read). Returns its status.
fuzz_run() {
    local target=$1 seconds=$2 log=$3
    local scratch="build-fuzz/corpus/$target"
    mkdir -p "$scratch" "build-fuzz/artifacts/$target" "fuzz/corpus/$target"
    # Each target's scratch files stay in a folder of its own.
    mkdir -p "build-fuzz/tmp/$target"
    TMPDIR="$PWD/build-fuzz/tmp/$target" \
        build-fuzz/"$target" "$scratch" "fuzz/corpus/$target" -max_total_time="$seconds" \
        -max_len=16384 -timeout=20 -rss_limit_mb=4096 -print_final_stats=1 \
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
