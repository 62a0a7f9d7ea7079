#!/usr/bin/env bash
# The Windows stage of CI: prepares the cross-build's dependencies, cross-compiles the Windows
# x64 "Drift Owl.vst3" and its tests into build-windows with MinGW-w64, checks the DLL's
# exports and imports with objdump, then runs the VST3 host check and the unit tests under
# Wine, headless, in a Wine prefix of its own inside the build folder. The last line counts
# the checks: "windows: N passed, N failed"; the exit status is 0 only when all passed.
set -uo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
build=${WINDOWS_BUILD_DIR:-build-windows}
jobs=${DRIFT_OWL_JOBS:-$(nproc)}

passed=0
failed=0
check() { # check <condition status> <description>
    if [ "$1" -eq 0 ]; then passed=$((passed + 1)); echo "ok - $2"; else failed=$((failed + 1)); echo "not ok - $2"; fi
}
source scripts/stage-times.sh
finish() {
    stage_summary
    echo "windows: $passed passed, $failed failed"
    [ "$failed" -eq 0 ]
    exit
}

# 1. Dependencies (packages by name; static PNG and JPEG for MinGW, cached between runs).
stage_begin "Windows dependencies"
deps_log=$(mktemp)
if ! ./scripts/prepare-windows-deps.sh | tee "$deps_log"; then
    check 1 "the Windows dependencies are prepared"
    finish
fi
deps=$(tail -1 "$deps_log")
rm -f "$deps_log"

# 2. Cross-build. JUCE runs Windows' `attrib` after building a bundle with an icon: a stand-in.
stage_begin "Windows build"
export CCACHE_BASEDIR="$repo" CCACHE_NOHASHDIR=1
export PATH="$repo/cmake/toolchains/host-tools:$PATH"
if ! cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDRIFT_OWL_WARNINGS_AS_ERRORS=ON \
        -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake \
        -DJUCE_DIR=/usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5 \
        -DDRIFT_OWL_WINDOWS_DEPS="$deps" \
   || ! cmake --build "$build" --parallel "$jobs"; then
    check 1 "the Windows build succeeds"
    finish
fi
check 0 "the Windows build succeeds"

# 3. The DLL as the linker made it, read on this side.
dll="$build/DriftOwl_artefacts/Release/VST3/Drift Owl.vst3/Contents/x86_64-win/Drift Owl.vst3"
headers=$(x86_64-w64-mingw32-objdump -p "$dll")
exports=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$headers" | tail -n +2 | grep -o '[A-Za-z_][A-Za-z0-9_]*$' | sort | tr '\n' ' ')
imports=$(grep -o 'DLL Name: .*' <<<"$headers" | cut -d' ' -f3 | tr '\n' ' ')
echo "exports: $exports"
echo "imports: $imports"
[ "$exports" = "ExitDll GetPluginFactory InitDll " ]
check $? "the DLL exports exactly GetPluginFactory, InitDll and ExitDll"
! grep -qiE 'libstdc\+\+|libgcc|libwinpthread|zlib|libpng|libjpeg' <<<"$imports"
check $? "the DLL needs no MinGW runtime or library DLL"

# 4. Under Wine, on a private Xvfb display, where the host check opens the editor.
stage_begin "Windows checks under Wine"
export WINEPREFIX="$repo/$build/wine-prefix" WINEDEBUG=-all WINEARCH=win64
export WINEDLLOVERRIDES="mscoree,mshtml=" # no .NET or HTML engine installers
unset DISPLAY WAYLAND_DISPLAY
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    "$wine" wineboot -i >/dev/null 2>&1
    "$wineserver" -w
fi
mkdir -p "$build/test-data"

log="$build/windows-tests.log"
DRIFT_OWL_XVFB_STATE= "$repo/tests/framework/run-with-xvfb.sh" \
    ctest --test-dir "$build" --verbose --timeout 600 >"$log" 2>&1
ctest_status=$?
"$wineserver" -k >/dev/null 2>&1
sed -E 's/^[0-9]+: //' "$log" | grep -vE '^(UpdateCTestConfiguration|Parse Config|Test project|Constructing|Checking test dependency|test [0-9]+$)'

host=$(grep -oE 'host: [0-9]+ passed, [0-9]+ failed' "$log" | tail -1)
unit_passed=$(grep -oE '\[  PASSED  \] [0-9]+ test' "$log" | grep -oE '[0-9]+' | tail -1)
unit_failed=$(grep -oE '\[  FAILED  \] [0-9]+ test' "$log" | grep -oE '[0-9]+' | tail -1)
if [ -n "$host" ]; then
    passed=$((passed + $(cut -d' ' -f2 <<<"$host")))
    failed=$((failed + $(cut -d' ' -f4 <<<"$host")))
fi
passed=$((passed + ${unit_passed:-0}))
failed=$((failed + ${unit_failed:-0}))
if [ -z "$host" ] || { [ -z "$unit_passed" ] && [ -z "$unit_failed" ]; }; then
    check 1 "the host and the unit tests ran to their end under Wine"
elif [ "$ctest_status" -ne 0 ] && [ "$failed" -eq 0 ]; then
    check 1 "CTest reports no failure under Wine"
fi
finish
