#!/usr/bin/env bash
# The Windows stage of CI: prepares the cross-build's dependencies, cross-compiles the Windows
# x64 "Drift Owl.vst3" and its tests into build-windows with MinGW-w64, checks the DLL's
# exports and imports with objdump, then runs the VST3 host check and the unit tests under
# Wine, headless, in a Wine prefix of its own inside the build folder, and last the installer
# it made in a fresh Wine prefix: install, the installed plug-in in the host check, a second
# install over the user's changes, uninstall. The last line counts the checks:
# "windows: N passed, N failed"; the exit status is 0 only when all passed.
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
source scripts/console-test-log.sh
finish() { finish_stage windows "$passed" "$failed"; }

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
# A prefix fresh from wineboot is kept as a template: the tests' prefix starts as a copy of it,
# and the installer's checks get a new copy on every run.
template="$repo/$build/wine-prefix-template"
if [ ! -f "$template/system.reg" ]; then
    rm -rf "$template"
    WINEPREFIX="$template" "$wine" wineboot -i >/dev/null 2>&1
    WINEPREFIX="$template" "$wineserver" -w
fi
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    rm -rf "$WINEPREFIX"
    cp -a --reflink=auto "$template" "$WINEPREFIX"
fi
mkdir -p "$build/test-data"

log="$build/windows-tests.log"
DRIFT_OWL_XVFB_STATE= "$repo/tests/framework/run-with-xvfb.sh" \
    ctest --test-dir "$build" --verbose --timeout 600 >"$log" 2>&1
ctest_status=$?
"$wineserver" -k >/dev/null 2>&1
show_test_log "$log"

host=$(grep -oE 'host: [0-9]+ passed, [0-9]+ failed' "$log" | tail -1)
if [ -n "$host" ]; then
    passed=$((passed + $(cut -d' ' -f2 <<<"$host")))
    failed=$((failed + $(cut -d' ' -f4 <<<"$host")))
fi
passed=$((passed + $(count_gtest PASSED "$log")))
failed=$((failed + $(count_gtest FAILED "$log")))
if [ -z "$host" ] || [ "$(count_finished_gtest "$log")" -eq 0 ]; then
    check 1 "the host and the unit tests ran to their end under Wine"
elif [ "$ctest_status" -ne 0 ] && [ "$failed" -eq 0 ]; then
    check 1 "CTest reports no failure under Wine"
fi

# 5. The installer, in a fresh prefix of its own, run silently (/S). One Wine server and one
# Xvfb display serve the whole step, so that Wine starts its services once.
stage_begin "Windows installer under Wine"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
installer="$build/Drift-Owl-$version-Setup.exe"
if [ ! -f "$installer" ]; then
    check 1 "the Windows build makes the installer $installer"
    finish
fi
echo "installer: $installer, $(stat -c %s "$installer") bytes"
export WINEPREFIX="$repo/$build/wine-prefix-installer"
rm -rf "$WINEPREFIX"
cp -a --reflink=auto "$template" "$WINEPREFIX"
xvfb_state=$(mktemp)
"$repo/tests/framework/run-with-xvfb.sh" --start "$xvfb_state"
read -r DISPLAY _ <"$xvfb_state"
export DISPLAY
"$wineserver" -p
trap '"$wineserver" -k; "$repo/tests/framework/run-with-xvfb.sh" --stop "$xvfb_state"' EXIT
windows_path() { local path="Z:$1"; echo "${path//\//\\}"; } # Wine's drive Z: is the root
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Hollenby Drift Owl'

"$wine" "$installer" /S
check $? "the installer runs silently in a fresh Wine prefix"

# Where the plug-in looks: the host check works the folders out with the plug-in's own code and
# compares every installed file with its source, then has the plug-in find the factory presets.
factory=resources/presets/Factory
manual="$build/manual/Drift-Owl-User-Manual.pdf"
default_preferences=resources/preferences/drift_owl_preferences.xml
host_log="$build/windows-installed-host.log"
"$wine" "$build/drift_owl_windows_host_artefacts/Release/drift_owl_windows_host.exe" --installed \
    "$(windows_path "$repo/$factory")" "$(windows_path "$repo/$manual")" "$(windows_path "$repo/$default_preferences")" \
    >"$host_log" 2>&1
cat "$host_log"
installed_host=$(grep -oE 'host: [0-9]+ passed, [0-9]+ failed' "$host_log" | tail -1)
[ -n "$installed_host" ] && [ "$(cut -d' ' -f4 <<<"$installed_host")" = 0 ]
check $? "the host check loads the installed plug-in and finds its installed files and factory presets"

registration=$("$wine" reg query "$uninstall_key" 2>/dev/null | tr -d '\r')
echo "$registration"
missing=""
for value in DisplayName Publisher DisplayVersion UninstallString QuietUninstallString; do
    grep -qE "^ +$value +REG_SZ +[^ ]" <<<"$registration" || missing+=" $value"
done
[ -z "$missing" ]
check $? "the uninstaller is registered in Add/Remove Programs with its names, version and commands${missing:+ (missing:$missing)}"
grep -qE "^ +DisplayVersion +REG_SZ +$version\$" <<<"$registration"
check $? "the registered version is $version"

data=$(find "$WINEPREFIX/drive_c/users" -maxdepth 5 -type d -path '*/AppData/Roaming/Hollenby/Drift Owl' | head -1)
bundle="$WINEPREFIX/drive_c/Program Files/Common Files/VST3/Drift Owl.vst3"
if [ -z "$data" ]; then
    check 1 "the installer made the product data folder"
    finish
fi

# The user's changes: a factory preset saved over, a preset of their own, other preferences,
# and a factory preset deleted (which a new install brings back).
user_files=$(mktemp -d)
changed_preset="$data/Presets/Factory/Dub Spiral.hbp"
own_preset="$data/Presets/My Own Echo.hbp"
preferences="$data/Preferences/drift_owl_preferences.xml"
deleted_preset="$data/Presets/Factory/Worn Cassette.hbp"
sed -i 's/ SUSTAIN="[^"]*"/ SUSTAIN="0.25"/' "$changed_preset"
cp "$changed_preset" "$own_preset"
printf '<?xml version="1.0" encoding="UTF-8"?>\r\n\r\n<DRIFT_OWL_PREFERENCES SIZE="1.5" SHOULDCHECKUPDATE="0"/>\r\n' >"$preferences"
cp -p "$changed_preset" "$own_preset" "$preferences" "$user_files/"
rm "$deleted_preset"
! cmp -s "$changed_preset" "$factory/Dub Spiral.hbp" && ! cmp -s "$preferences" "$default_preferences"
check $? "the user's changes differ from what the installer brings"

"$wine" "$installer" /S
reinstalled=$?
same_as_saved() { cmp -s "$1" "$user_files/$(basename "$1")" && [ "$(stat -c %Y "$1")" = "$(stat -c %Y "$user_files/$(basename "$1")")" ]; }
[ "$reinstalled" -eq 0 ] && same_as_saved "$changed_preset" && same_as_saved "$own_preset" && same_as_saved "$preferences"
check $? "a second install leaves the changed factory preset, the user's preset and the preferences as they were"
cmp -s "$deleted_preset" "$factory/Worn Cassette.hbp" && [ -f "$bundle/Contents/x86_64-win/Drift Owl.vst3" ]
check $? "a second install brings back a deleted factory preset and keeps the plug-in"

# The uninstaller copies itself, starts the copy and returns at once; the copy's last step
# removes the maker's folder under Program Files, which the uninstaller was in.
quiet=$(sed -nE 's/^ +QuietUninstallString +REG_SZ +//p' <<<"$registration")
uninstaller=$(sed -nE 's/^"([^"]+)" \/S$/\1/p' <<<"$quiet")
maker_folder="$WINEPREFIX/drive_c/Program Files/Hollenby"
[ -n "$uninstaller" ] && "$wine" "$uninstaller" /S
uninstall_status=$?
for _ in $(seq 1 600); do [ -e "$maker_folder" ] || break; sleep 0.1; done
[ "$uninstall_status" -eq 0 ] && [ ! -e "$maker_folder" ]
check $? "the registered quiet uninstall command runs to its end ($quiet)"
left=""
[ -e "$bundle" ] && left+=" the plug-in;"
"$wine" reg query "$uninstall_key" >/dev/null 2>&1 && left+=" the registration;"
[ -e "$data/Manual" ] && left+=" the manual folder:$(ls "$data/Manual" | tr '\n' ' ');"
factory_left=$(find "$data/Presets/Factory" -name '*.hbp' ! -name 'Dub Spiral.hbp' -printf ' %f' 2>/dev/null)
[ -n "$factory_left" ] && left+=" factory presets:$factory_left;"
[ -z "$left" ]
check $? "the uninstaller removes the plug-in, its registration, the manual and the unchanged factory presets${left:+ (left:$left)}"
same_as_saved "$changed_preset" && same_as_saved "$own_preset" && same_as_saved "$preferences"
check $? "the uninstaller leaves the changed factory preset, the user's preset and the preferences"
rm -rf "$user_files"
finish
