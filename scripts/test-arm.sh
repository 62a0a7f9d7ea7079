#!/usr/bin/env bash
# The ARM stage of CI: cross-compiles the engine's console tests (the DSP blocks, the DSP
# library and the tape stages, tests/arm/CMakeLists.txt) for 64-bit ARM Linux into build-arm
# with Debian's g++-aarch64-linux-gnu, and runs them under qemu-user, so that the engine's
# NEON code runs, not only compiles. The last line counts the tests:
# "arm: N passed, N failed"; the exit status is 0 only when all passed.
set -uo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
build=${ARM_BUILD_DIR:-build-arm}
jobs=${DRIFT_OWL_JOBS:-$(nproc)}

source scripts/stage-times.sh
source scripts/console-test-log.sh
finish() { finish_stage arm "$1" "$2"; }

./scripts/install-deps.sh --arm || finish 0 1

stage_begin "ARM64 build"
export CCACHE_BASEDIR="$repo" CCACHE_NOHASHDIR=1
if ! cmake -S tests/arm -B "$build" -G Ninja -DDRIFT_OWL_WARNINGS_AS_ERRORS=ON \
        -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/toolchains/aarch64-linux-gnu.cmake" \
        -DJUCE_DIR=/usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5 -DDRIFT_OWL_ARM_TEST_SHARDS="$jobs" \
   || ! cmake --build "$build" --parallel "$jobs"; then
    echo "not ok - the ARM64 build succeeds"
    finish 0 1
fi
aarch64-linux-gnu-readelf -h "$build/drift_owl_arm_tests" | grep -q 'Machine: *AArch64' \
    || { echo "not ok - the tests are an AArch64 program"; finish 0 1; }

# CTest runs the program's shards side by side, through qemu-aarch64 (the toolchain's emulator).
stage_begin "ARM64 tests under qemu-user"
log="$build/arm-tests.log"
ctest --test-dir "$build" --verbose --parallel "$jobs" --timeout 1200 >"$log" 2>&1
ctest_status=$?
show_test_log "$log"

# Each shard ends with its own counts.
passed=$(count_gtest PASSED "$log")
failed=$(count_gtest FAILED "$log")
shards=$(ctest --test-dir "$build" -N | grep -c 'arm_unit_tests_')
if [ "$(count_finished_gtest "$log")" -ne "$shards" ]; then
    echo "not ok - every shard of the unit tests ran to its end under qemu-user"
    failed=$((failed + 1))
fi
# A crash after the summary (in static destructors, say) still fails the stage.
[ "$ctest_status" -eq 0 ] || [ "$failed" -gt 0 ] || failed=1
finish "$passed" "$failed"
