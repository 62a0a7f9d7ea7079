# The engine's plain vector code (dsp/FloatQuad.h under DRIFT_OWL_SIMD_SCALAR), tested in this
# build tree beside the native code: -DDRIFT_OWL_SCALAR_ENGINE_TESTS=ON adds
# drift_owl_scalar_tests (the processor and DSP-library tests) and drift_owl_scalar_dsp_tests
# (the DSP block tests), whose CTest names start with "Scalar." and carry the label "scalar".
#
# Each compiles its own copy of every project source that includes dsp/FloatQuad.h, directly or
# through another header, with the scalar definition, and links those objects ahead of the
# shared-code library, which then supplies only JUCE's modules and the sources that do not
# depend on the vector code. So the scalar tests reuse this tree's JUCE objects instead of a
# whole second build, and the two kinds of FloatQuad never meet in one program: a source
# listed below and also in a library is never taken from the library, since its objects
# already define everything it does.
option(DRIFT_OWL_SCALAR_ENGINE_TESTS "Also build and test the engine's plain vector code" OFF)
if(NOT DRIFT_OWL_SCALAR_ENGINE_TESTS)
    return()
endif()
if(NOT DRIFT_OWL_SIMD STREQUAL "native")
    message(FATAL_ERROR "DRIFT_OWL_SCALAR_ENGINE_TESTS adds scalar tests to a native build: "
                        "leave DRIFT_OWL_SIMD at native")
endif()

# The project's sources that reach dsp/FloatQuad.h (the engine, and the editor's main
# component, which includes the processor): a source of the shared code that starts to
# include it must be added here, or the scalar tests mix the two layouts of FloatQuad.
file(GLOB _drift_owl_scalar_engine_sources CONFIGURE_DEPENDS
    "${CMAKE_SOURCE_DIR}/dsp/*.cpp"
    "${CMAKE_SOURCE_DIR}/processor/*.cpp")
list(APPEND _drift_owl_scalar_engine_sources
    "${CMAKE_SOURCE_DIR}/editor/DriftowlAudioProcessorEditor.cpp")

file(GLOB _drift_owl_scalar_test_sources CONFIGURE_DEPENDS
    "${CMAKE_SOURCE_DIR}/tests/processor/*.cpp"
    "${CMAKE_SOURCE_DIR}/tests/dsp_library/*.cpp")

add_executable(drift_owl_scalar_tests
    ${_drift_owl_scalar_engine_sources}
    ${_drift_owl_scalar_test_sources}
    "${CMAKE_SOURCE_DIR}/tests/TestMain.cpp"
    "${CMAKE_SOURCE_DIR}/tests/support/ProcessorHarness.cpp"
    "${CMAKE_SOURCE_DIR}/tests/support/AllocationCounter.cpp")
target_include_directories(drift_owl_scalar_tests PRIVATE "${CMAKE_SOURCE_DIR}/tests")
target_compile_definitions(drift_owl_scalar_tests PRIVATE DRIFT_OWL_SIMD_SCALAR=1)
target_link_libraries(drift_owl_scalar_tests PRIVATE drift_owl_shared GTest::gtest GTest::gmock)
drift_owl_precompile_headers(drift_owl_scalar_tests ${DRIFT_OWL_PRECOMPILED_JUCE_HEADERS} <gtest/gtest.h> <gmock/gmock.h>)
gtest_discover_tests(drift_owl_scalar_tests
    TEST_PREFIX "Scalar."
    WORKING_DIRECTORY "${CMAKE_BINARY_DIR}"
    DISCOVERY_TIMEOUT 120
    PROPERTIES
        LABELS scalar
        ENVIRONMENT "DRIFT_OWL_TEST_DATA=${CMAKE_BINARY_DIR}/test-data")

file(GLOB _drift_owl_scalar_dsp_test_sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/dsp/*.cpp")
add_executable(drift_owl_scalar_dsp_tests
    ${DRIFT_OWL_DSP_BLOCK_SOURCES}
    ${_drift_owl_scalar_dsp_test_sources}
    "${CMAKE_SOURCE_DIR}/tests/support/AllocationCounter.cpp")
target_include_directories(drift_owl_scalar_dsp_tests PRIVATE "${CMAKE_SOURCE_DIR}/tests")
target_compile_definitions(drift_owl_scalar_dsp_tests PRIVATE DRIFT_OWL_SIMD_SCALAR=1)
target_link_libraries(drift_owl_scalar_dsp_tests PRIVATE drift_owl_dsp_blocks GTest::gtest)
drift_owl_precompile_headers(drift_owl_scalar_dsp_tests <juce_dsp/juce_dsp.h> <gtest/gtest.h>)
gtest_discover_tests(drift_owl_scalar_dsp_tests
    TEST_PREFIX "Scalar."
    WORKING_DIRECTORY "${CMAKE_BINARY_DIR}"
    DISCOVERY_TIMEOUT 120
    PROPERTIES LABELS scalar)
