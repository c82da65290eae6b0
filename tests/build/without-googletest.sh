#!/usr/bin/env bash
# A plain "cmake -B DIR" on a machine without GoogleTest configures the program with the tests
# turned off and says so. GoogleTest is hidden from CMake rather than removed. With
# KVAROS_PLAIN_BUILD=1 the program is also built, as "cmake --build DIR" would.
# Usage: without-googletest.sh SOURCE_DIR
set -euo pipefail
source=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "without GoogleTest: $*" >&2
    exit 1
}

cd "$work"
if ! cmake -S "$source" -B b -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON >configure.log 2>&1; then
    cat configure.log >&2
    fail "configure failed"
fi
grep -q "GoogleTest or Qt Test not found: the tests are off" configure.log ||
    fail "no message that the tests are off: $(cat configure.log)"
targets=$(cmake --build b --target help)
grep -q '\bkvaros\b' <<<"$targets" || fail "no kvaros target"
if grep -qE '\b(ui_tests|document_tests|loading_tests|navigation_tests|search_tests)\b' <<<"$targets"; then
    fail "test targets were made"
fi
if [ "${KVAROS_PLAIN_BUILD:-0}" = 1 ]; then
    cmake --build b -j "$(nproc)" >build.log 2>&1 || { tail -30 build.log >&2; fail "build failed"; }
    [ -x b/kvaros ] || fail "no b/kvaros"
    b/kvaros --version
fi
echo "ok: configured without GoogleTest, tests off"
