#!/usr/bin/env bash
# Installs what the tests need, builds the plug-in and the tests (warnings in the project's
# own code are errors), runs the unit tests, runs the DSP and engine tests again built with the
# engine's plain (non-vector) code, loads the built plug-ins in real hosts, runs the unit tests
# again under AddressSanitizer with UndefinedBehaviorSanitizer, and the tests that run code on
# more than one thread under ThreadSanitizer. DRIFT_OWL_SKIP_SANITIZERS=1 leaves the sanitizer
# builds out. Then the Windows stage (scripts/test-windows.sh); DRIFT_OWL_SKIP_WINDOWS=1
# leaves it out. Last, the 64-bit ARM stage (scripts/test-arm.sh); DRIFT_OWL_SKIP_ARM=1 leaves
# it out. The log ends
# with each stage's wall-clock and CPU time.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh --tests

# A whole run writes about 3.5 GB of build trees (the Windows one is the largest). On a full
# disk it fails with compiler errors deep inside a stage, so say so first.
free_mb=$(df -Pm . | awk 'NR == 2 { print $4 }')
if [ "$free_mb" -lt 5000 ]; then
    echo "WARNING: $free_mb MB free on the disk the tests build on; a whole run needs about 3.5 GB" >&2
fi
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
jobs=$(nproc)
status=0
source scripts/stage-times.sh

# The release tree also builds the DSP and engine tests with the engine's plain vector code,
# which no release target compiles (the tests labelled "scalar", cmake/ScalarEngineTests.cmake):
# they reuse this tree's JUCE objects. Its shared code is profile-guided, as the installed
# plug-in's is (cmake/ProfileGuided.cmake), so the tests and the hosts run what users get.
stage_begin "Release build"
build=${BUILD_DIR:-build-test}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDRIFT_OWL_WARNINGS_AS_ERRORS=ON \
      -DDRIFT_OWL_SCALAR_ENGINE_TESTS=ON -DDRIFT_OWL_PROFILE_GUIDED=ON
cmake --build "$build" --parallel "$jobs"
stage_begin "Release unit tests"
(cd "$build" && ctest --output-on-failure --parallel "$jobs" --timeout 600 -LE scalar) || status=1
stage_begin "Scalar engine tests"
(cd "$build" && ctest --output-on-failure --parallel "$jobs" --timeout 600 -L scalar) || status=1

stage_begin "Real hosts"
./tests/hosts/run-host-checks.sh "$build" || status=1

if [ "${DRIFT_OWL_SKIP_SANITIZERS:-0}" != "1" ]; then
    test_targets=(--target drift_owl_tests --target drift_owl_dsp_tests --target drift_owl_gui_tests)
    # Optimised as in release, with line tables only (-g1): the sanitizers' reports still name
    # the file and line of every frame, at a fraction of the cost of full debug information.
    sanitizer_flags=(-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
                     -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG")

    # These builds leave out the renderer, the install targets and the VST3 host check's
    # program; the release stage runs their tests.
    release_only='_NOT_BUILT$|^Renderer\.|^Install\.|^vst3_host_check$'

    stage_begin "AddressSanitizer and UndefinedBehaviorSanitizer build"
    cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDRIFT_OWL_WARNINGS_AS_ERRORS=ON \
          -DDRIFT_OWL_SANITIZE=address,undefined "${sanitizer_flags[@]}"
    cmake --build build-asan --parallel "$jobs" "${test_targets[@]}"
    stage_begin "AddressSanitizer and UndefinedBehaviorSanitizer tests"
    (cd build-asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
        ctest --output-on-failure --parallel "$jobs" --timeout 900 -E "$release_only") || status=1

    # ThreadSanitizer runs the tests in which more than one thread runs the project's code:
    # the impulse-response loader and its queue, the processor's start-up with the loader, the
    # head response waiting for its engine, erase and the host's notifications from another
    # thread, the meters and the displays' master clock fed by an audio thread, the editor
    # with a processor, the update check, its download and fetches, the system opener, and the
    # icon font's first use. A new test of code that runs on several threads joins this list.
    thread_tests='(^|/)(BackgroundMessageQueue|Convolution|ConvolutionSwap|StartUp|HeadResponse|ProcessorHeadResponse'
    thread_tests+='|HostAnnouncement|MeterThreads|MasterClock|EditorTest|EditorUpdateTest|EditorClosingTest|Overlay|UpdateCheck'
    thread_tests+='|SecureFetch|InstallerDownloadTest|SystemOpener)\.'
    thread_tests+='|^ProcessorAudioPath\.(EraseSpringsBack|SyncedHeadsShowTheirTime)|^TapeDelay\.eraseRequestedFromAnotherThread'
    thread_tests+='|^PresetFiles\.TheHostIsTold|^EmbeddedArtwork\.IconTypefaceIsOneObjectUnderConcurrentFirstUse'
    stage_begin "ThreadSanitizer build"
    cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDRIFT_OWL_WARNINGS_AS_ERRORS=ON \
          -DDRIFT_OWL_SANITIZE=thread "${sanitizer_flags[@]}"
    cmake --build build-tsan --parallel "$jobs" --target drift_owl_tests --target drift_owl_gui_tests
    stage_begin "ThreadSanitizer tests"
    tsan_suppressions="$PWD/tests/tsan-suppressions.txt"
    (cd build-tsan && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions="$tsan_suppressions" \
        ctest --output-on-failure --parallel "$jobs" --timeout 900 -R "$thread_tests") || status=1
fi

if [ "${DRIFT_OWL_SKIP_WINDOWS:-0}" != 1 ]; then
    stage_begin "Windows x64 VST3 under Wine"
    ./scripts/test-windows.sh || status=1
fi

if [ "${DRIFT_OWL_SKIP_ARM:-0}" != 1 ]; then
    stage_begin "ARM64 engine tests under qemu-user"
    ./scripts/test-arm.sh || status=1
fi

stage_summary
exit $status
