#!/usr/bin/env bash
# Installs what the tests need, builds the plug-in and the tests (warnings in the project's
# own code are errors), runs the unit tests, loads the built plug-ins in real hosts, and runs
# the unit tests again under AddressSanitizer with UndefinedBehaviorSanitizer and under
# ThreadSanitizer. DRIFT_OWL_SKIP_SANITIZERS=1 leaves the sanitizer builds out. Last, the
# Windows stage (scripts/test-windows.sh); DRIFT_OWL_SKIP_WINDOWS=1 leaves it out.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh --tests
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
jobs=$(nproc)
status=0

stage() { echo; echo "=== $* ($(date -u +%H:%M:%S))"; }

stage "Release build and unit tests"
build=${BUILD_DIR:-build-test}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDRIFT_OWL_WARNINGS_AS_ERRORS=ON
cmake --build "$build" --parallel "$jobs"
(cd "$build" && ctest --output-on-failure --parallel "$jobs" --timeout 600) || status=1

stage "Real hosts"
./tests/hosts/run-host-checks.sh "$build" || status=1

if [ "${DRIFT_OWL_SKIP_SANITIZERS:-0}" != "1" ]; then
    test_targets=(--target drift_owl_tests --target drift_owl_dsp_tests --target drift_owl_gui_tests)

    stage "AddressSanitizer and UndefinedBehaviorSanitizer"
    cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDRIFT_OWL_WARNINGS_AS_ERRORS=ON \
          -DDRIFT_OWL_SANITIZE=address,undefined
    cmake --build build-asan --parallel "$jobs" "${test_targets[@]}"
    (cd build-asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
        ctest --output-on-failure --parallel "$jobs" --timeout 900 -E '^Renderer\.') || status=1

    stage "ThreadSanitizer"
    cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDRIFT_OWL_WARNINGS_AS_ERRORS=ON \
          -DDRIFT_OWL_SANITIZE=thread
    cmake --build build-tsan --parallel "$jobs" "${test_targets[@]}"
    (cd build-tsan && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
        ctest --output-on-failure --parallel "$jobs" --timeout 900 -E '^Renderer\.') || status=1
fi

stage "Windows x64 VST3 under Wine"
if [ "${DRIFT_OWL_SKIP_WINDOWS:-0}" != 1 ]; then
    ./scripts/test-windows.sh || status=1
fi

exit $status
