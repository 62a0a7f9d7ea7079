#!/usr/bin/env bash
# Measures Drift Owl's VST3 against guitarix's GxEchoCat LV2 (three heads on) through JUCE's
# hosting, on one pinned core, in one run (tests/hosts/HostBenchmark.cpp): ms of CPU per second
# of audio at blocks of 64, 512 and 4096, HQ off and on, per round and as medians, the ratios
# GxEchoCat / Drift Owl and the cost at 64 against 4096.
#
#   scripts/bench-host.sh                      this tree's VST3 (built into $BUILD_DIR, default build)
#   scripts/bench-host.sh --against main       main's VST3 (built from `git archive main` under
#                                              $BUILD_DIR/against-main) and this tree's, in one run
#   scripts/bench-host.sh --vst3 before=<path>.vst3 --vst3 after=<path>.vst3
#                                              the bundles given, in that order (the first is the
#                                              one the others are compared with)
#
# Everything after "--" goes to the benchmark program, e.g. "-- --cpu 5 --rounds 51 --blocks 64,4096"
# (its options are listed at the top of tests/hosts/HostBenchmark.cpp). $JOBS (default 3) sets
# the build's parallel jobs. GxEchoCat comes from Debian's guitarix-lv2 (scripts/install-deps.sh
# --bench).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

build=$(realpath -m "${BUILD_DIR:-build}")
jobs=${JOBS:-3}
against=""
vst3s=()
passed=()
while [ $# -gt 0 ]; do
    case "$1" in
        --against) against=${2:?--against needs a revision}; shift 2 ;;
        --vst3) vst3s+=(--vst3 "${2:?--vst3 needs [label=]path}"); shift 2 ;;
        --) shift; passed=("$@"); break ;;
        *) echo "unknown option: $1 (see the comment at the top of $0)" >&2; exit 2 ;;
    esac
done

gxechocat="http://guitarix.sourceforge.net/plugins/gxechocat#echocat"
if ! lv2info "$gxechocat" >/dev/null 2>&1; then
    echo "GxEchoCat is not installed: run scripts/install-deps.sh --bench" >&2
    exit 1
fi

export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
if [ -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" -DDRIFT_OWL_BUILD_TESTS=ON >/dev/null # the benchmark is one of the tests' targets
else
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDRIFT_OWL_PROFILE_GUIDED=ON
fi
targets=(--target drift_owl_host_benchmark)
[ ${#vst3s[@]} -eq 0 ] && targets+=(--target DriftOwl_VST3)
cmake --build "$build" --parallel "$jobs" "${targets[@]}"

# Adds the VST3 bundle a build tree made, under a label.
add_bundle_in() {
    local dir
    for dir in "$2"/DriftOwl_artefacts/Release "$2"/DriftOwl_artefacts/*; do
        [ -d "$dir/VST3/Drift Owl.vst3" ] && { vst3s+=(--vst3 "$1=$dir/VST3/Drift Owl.vst3"); return; }
    done
    echo "no VST3 bundle under $2/DriftOwl_artefacts" >&2
    exit 1
}

if [ ${#vst3s[@]} -eq 0 ]; then
    if [ -n "$against" ]; then
        # The other revision's sources, exported afresh, built in a tree of their own.
        other="$build/against-${against//[^A-Za-z0-9._-]/_}"
        rm -rf "$other/src"
        mkdir -p "$other/src"
        git archive --format=tar "$against" | tar -x -C "$other/src"
        (export CCACHE_BASEDIR="$other/src"
         cmake -S "$other/src" -B "$other/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDRIFT_OWL_BUILD_TESTS=OFF \
               -DDRIFT_OWL_PROFILE_GUIDED=ON
         cmake --build "$other/build" --parallel "$jobs" --target DriftOwl_VST3)
        add_bundle_in "$against" "$other/build"
    fi
    add_bundle_in "$(git rev-parse --abbrev-ref HEAD 2>/dev/null || echo this)" "$build"
fi

# What the plug-ins write (settings, caches) goes to a private home removed at the end.
work=$(mktemp -d "${TMPDIR:-/tmp}/drift-owl-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"

echo "load average before: $(cut -d ' ' -f 1-3 /proc/loadavg)"
tests/framework/run-with-xvfb.sh "$build/drift_owl_host_benchmark_artefacts/Release/drift_owl_host_benchmark" \
    "${vst3s[@]}" ${passed[@]+"${passed[@]}"}
echo "load average after: $(cut -d ' ' -f 1-3 /proc/loadavg)"
