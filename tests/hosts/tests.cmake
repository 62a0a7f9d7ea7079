# The VST3 host check: the built VST3 bundle loaded through JUCE's VST3 hosting in a console
# program of its own (tests/hosts/run-host-checks.sh runs it beside the other hosts, and CTest
# runs it on its own); and the host benchmark, built on demand. Only where the VST3 format is
# built, and not in the sanitizer builds, which build only the unit tests.

if(NOT TARGET DriftOwl_VST3 OR DRIFT_OWL_SANITIZE)
    return()
endif()

# A console program hosting plug-ins through JUCE's hosting. A test program: its copy of JUCE is
# compiled unoptimised, which halves its build time; the plug-ins it loads are optimised builds.
function(drift_owl_add_host_program target source)
    juce_add_console_app(${target} PRODUCT_NAME "${target}")
    target_sources(${target} PRIVATE "${source}")
    target_include_directories(${target} PRIVATE "${CMAKE_SOURCE_DIR}/tests")
    target_compile_definitions(${target} PRIVATE
        JUCE_PLUGINHOST_VST3=1
        JUCE_MODAL_LOOPS_PERMITTED=1 # the programs let the message loop run while they wait
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0)
    target_compile_options(${target} PRIVATE -O0)
    target_link_libraries(${target} PRIVATE
        juce::juce_audio_processors
        juce::juce_recommended_config_flags)
endfunction()

drift_owl_add_host_program(drift_owl_vst3_host_check "${CMAKE_SOURCE_DIR}/tests/hosts/Vst3HostCheck.cpp")
add_dependencies(drift_owl_vst3_host_check DriftOwl_VST3)

# JUCE's GUI side, which the program and the plug-in start, connects to an X server: the check
# runs on the tests' Xvfb server (tests/framework/tests.cmake) like the display tests, since
# with no DISPLAY set JUCE would try ":0.0", which may be any other program's server.
set_target_properties(drift_owl_vst3_host_check PROPERTIES CROSSCOMPILING_EMULATOR "${DRIFT_OWL_XVFB}")

get_target_property(_drift_owl_vst3_bundle DriftOwl_VST3 JUCE_PLUGIN_ARTEFACT_FILE)
add_test(NAME vst3_host_check COMMAND drift_owl_vst3_host_check "${_drift_owl_vst3_bundle}")
set_tests_properties(vst3_host_check PROPERTIES
    FIXTURES_REQUIRED xvfb
    ENVIRONMENT "DRIFT_OWL_XVFB_STATE=${DRIFT_OWL_XVFB_STATE}")

# The speed comparison through a host (HostBenchmark.cpp): Drift Owl's VST3 and another
# plug-in's LV2 in JUCE's hosting, timed on one core. Not run by CTest and left out of the
# default build: scripts/bench-host.sh builds and runs it. The host's side of each block runs
# on the timed thread, but with JUCE built at -O3 instead of -O0 it gave the same figures
# within 2 %, at blocks of 64 as of 4096.
drift_owl_add_host_program(drift_owl_host_benchmark "${CMAKE_SOURCE_DIR}/tests/hosts/HostBenchmark.cpp")
set_target_properties(drift_owl_host_benchmark PROPERTIES EXCLUDE_FROM_ALL ON)
target_compile_definitions(drift_owl_host_benchmark PRIVATE JUCE_PLUGINHOST_LV2=1)
