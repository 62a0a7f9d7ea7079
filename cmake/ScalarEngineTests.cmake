# The engine's plain vector code (dsp/FloatQuad.h under DRIFT_OWL_SIMD_SCALAR), tested in this
# build tree beside the native code: -DDRIFT_OWL_SCALAR_ENGINE_TESTS=ON adds
# drift_owl_scalar_tests (the processor and DSP-library tests) and drift_owl_scalar_dsp_tests
# (the DSP block tests), whose CTest names start with "Scalar." and carry the label "scalar".
#
# The processor tests compile their own copy of every source of the shared code with the
# scalar definition (the DSP block tests, of the DSP blocks) and link those objects ahead of
# the shared-code library, which then supplies only JUCE's modules: the scalar tests reuse this
# tree's JUCE objects instead of a whole second build, and the two layouts of FloatQuad never
# meet in one program, since no object of the library that holds the project's code is needed.
# (Copying only the sources that include dsp/FloatQuad.h is not enough: in a unity build the
# library's objects are batches that mix them with the others.)
option(DRIFT_OWL_SCALAR_ENGINE_TESTS "Also build and test the engine's plain vector code" OFF)
if(NOT DRIFT_OWL_SCALAR_ENGINE_TESTS)
    return()
endif()
if(NOT DRIFT_OWL_SIMD STREQUAL "native")
    message(FATAL_ERROR "DRIFT_OWL_SCALAR_ENGINE_TESTS adds scalar tests to a native build: "
                        "leave DRIFT_OWL_SIMD at native")
endif()

file(GLOB _drift_owl_scalar_test_sources CONFIGURE_DEPENDS
    "${CMAKE_SOURCE_DIR}/tests/processor/*.cpp"
    "${CMAKE_SOURCE_DIR}/tests/dsp_library/*.cpp")

# The shared code's sources on their own, so that their batches are those of the shared code.
add_library(drift_owl_scalar_code OBJECT ${DRIFT_OWL_SOURCES})
target_compile_definitions(drift_owl_scalar_code PRIVATE DRIFT_OWL_SIMD_SCALAR=1)
target_link_libraries(drift_owl_scalar_code PRIVATE drift_owl_shared)
# In this copy GCC's -Wmaybe-uninitialized, which depends on what it inlines, reports the FFT
# fallback's stack scratch buffer as possibly unset where it is passed on after being filled;
# the shared code itself is still compiled with the warning.
target_compile_options(drift_owl_scalar_code PRIVATE -Wno-maybe-uninitialized)

add_executable(drift_owl_scalar_tests
    $<TARGET_OBJECTS:drift_owl_scalar_code>
    ${_drift_owl_scalar_test_sources}
    "${CMAKE_SOURCE_DIR}/tests/TestMain.cpp"
    "${CMAKE_SOURCE_DIR}/tests/support/ProcessorHarness.cpp"
    "${CMAKE_SOURCE_DIR}/tests/support/AllocationCounter.cpp")
target_include_directories(drift_owl_scalar_tests PRIVATE "${CMAKE_SOURCE_DIR}/tests")
target_compile_definitions(drift_owl_scalar_tests PRIVATE DRIFT_OWL_SIMD_SCALAR=1)
target_link_libraries(drift_owl_scalar_tests PRIVATE drift_owl_shared GTest::gtest GTest::gmock)
# The native tests' precompiled headers serve: the scalar definition does not reach them.
drift_owl_precompile_headers(drift_owl_scalar_tests REUSE_FROM drift_owl_tests)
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
drift_owl_precompile_headers(drift_owl_scalar_dsp_tests REUSE_FROM drift_owl_dsp_tests)
gtest_discover_tests(drift_owl_scalar_dsp_tests
    TEST_PREFIX "Scalar."
    WORKING_DIRECTORY "${CMAKE_BINARY_DIR}"
    DISCOVERY_TIMEOUT 120
    PROPERTIES LABELS scalar)
