# Console tests of the DSP building blocks: a small static library of those blocks and the
# JUCE modules they need, compiled without any GUI, message-thread or network code, and a
# GoogleTest executable with its own main.

# An explicit list, so that later DSP sources with wider needs do not enter this library.
set(DRIFT_OWL_DSP_BLOCK_SOURCES
    "${CMAKE_SOURCE_DIR}/dsp/SmoothedGain.cpp"
    "${CMAKE_SOURCE_DIR}/dsp/ExponentialRamp.cpp"
    "${CMAKE_SOURCE_DIR}/dsp/SlewLimiter.cpp"
    "${CMAKE_SOURCE_DIR}/dsp/MultiModeStateVariableFilter.cpp"
    "${CMAKE_SOURCE_DIR}/dsp/SaturatingMultiModeFilter.cpp"
    "${CMAKE_SOURCE_DIR}/dsp/BallisticsEnvelope.cpp"
    "${CMAKE_SOURCE_DIR}/dsp/RmsEnvelope.cpp"
    "${CMAKE_SOURCE_DIR}/dsp/EnvelopeFollower.cpp")

add_library(drift_owl_dsp_blocks STATIC ${DRIFT_OWL_DSP_BLOCK_SOURCES})
target_include_directories(drift_owl_dsp_blocks PUBLIC "${CMAKE_SOURCE_DIR}")

# juce_dsp declares juce_audio_formats as a dependency (its convolution reads audio files),
# so JUCE's module system compiles that module in as well; it needs the codec libraries
# that Debian's JUCE package leaves unlinked, but nothing graphical.
target_link_libraries(drift_owl_dsp_blocks
    PRIVATE
        juce::juce_dsp
        juce::juce_audio_basics
        juce::juce_core
    PUBLIC
        PkgConfig::DRIFT_OWL_CODECS
        juce::juce_recommended_config_flags)

set(DRIFT_OWL_DSP_BLOCK_DEFINITIONS
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    JUCE_STANDALONE_APPLICATION=0
    JUCE_USE_CURL=0
    JUCE_WEB_BROWSER=0
    JUCE_USE_FLAC=1
    JUCE_USE_OGGVORBIS=1
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1)
target_compile_definitions(drift_owl_dsp_blocks PRIVATE ${DRIFT_OWL_DSP_BLOCK_DEFINITIONS})
drift_owl_precompile_headers(drift_owl_dsp_blocks <juce_dsp/juce_dsp.h>)

# Consumers compile against the module headers without compiling the modules again.
target_include_directories(drift_owl_dsp_blocks INTERFACE
    $<TARGET_PROPERTY:drift_owl_dsp_blocks,INCLUDE_DIRECTORIES>)
target_compile_definitions(drift_owl_dsp_blocks INTERFACE
    $<TARGET_PROPERTY:drift_owl_dsp_blocks,COMPILE_DEFINITIONS>)

file(GLOB DRIFT_OWL_DSP_TEST_SOURCES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/dsp/*.cpp")
add_executable(drift_owl_dsp_tests
    ${DRIFT_OWL_DSP_TEST_SOURCES}
    "${CMAKE_SOURCE_DIR}/tests/support/AllocationCounter.cpp")
target_include_directories(drift_owl_dsp_tests PRIVATE "${CMAKE_SOURCE_DIR}/tests")
target_link_libraries(drift_owl_dsp_tests PRIVATE drift_owl_dsp_blocks GTest::gtest)
drift_owl_precompile_headers(drift_owl_dsp_tests <juce_dsp/juce_dsp.h> <gtest/gtest.h>)
gtest_discover_tests(drift_owl_dsp_tests
    WORKING_DIRECTORY "${CMAKE_BINARY_DIR}"
    DISCOVERY_TIMEOUT 120)
