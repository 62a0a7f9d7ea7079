#!/usr/bin/env bash
# Installs what the tests need, builds the plug-in and the tests (warnings in the project's
# own code are errors), runs the unit tests, then loads the built plug-ins in real hosts; then
# the Windows stage (scripts/test-windows.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh --tests
build=${BUILD_DIR:-build-test}
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDRIFT_OWL_WARNINGS_AS_ERRORS=ON
cmake --build "$build" --parallel "$(nproc)"

status=0
(cd "$build" && ctest --output-on-failure --parallel "$(nproc)" --timeout 600) || status=1
./tests/hosts/run-host-checks.sh "$build" || status=1

# The Windows x64 VST3, cross-built and checked under Wine (DRIFT_OWL_SKIP_WINDOWS=1 skips it).
if [ "${DRIFT_OWL_SKIP_WINDOWS:-0}" != 1 ]; then
    ./scripts/test-windows.sh || status=1
fi
exit $status
