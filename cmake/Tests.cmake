# Unit tests (GoogleTest through CTest) and benchmarks (Google Benchmark).

if(WIN32)
    # The Windows build has its own selection of tests, run under Wine.
    include("${CMAKE_SOURCE_DIR}/tests/windows/tests.cmake")
    return()
endif()

find_package(GTest REQUIRED)
include(GoogleTest)

# Every test source under tests/ but the DSP-only tests, host checks, tools and the tests that
# need a display (tests/framework/tests.cmake).
file(GLOB_RECURSE DRIFT_OWL_TEST_SOURCES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/*.cpp")
list(FILTER DRIFT_OWL_TEST_SOURCES EXCLUDE REGEX "/tests/(dsp|benchmarks|hosts|windows|arm|[a-z_]+/gui)/")

add_executable(drift_owl_tests ${DRIFT_OWL_TEST_SOURCES})
# The project's version as CMake has it, to check that the plug-in reports it and compares the
# published version with it.
set_source_files_properties("${CMAKE_SOURCE_DIR}/tests/editor/UpdateInfoTests.cpp" PROPERTIES
    COMPILE_DEFINITIONS "DRIFT_OWL_PROJECT_VERSION=\"${PROJECT_VERSION}\"")
target_include_directories(drift_owl_tests PRIVATE "${CMAKE_SOURCE_DIR}/tests")
target_link_libraries(drift_owl_tests PRIVATE drift_owl_shared GTest::gtest GTest::gmock)
drift_owl_precompile_headers(drift_owl_tests ${DRIFT_OWL_PRECOMPILED_JUCE_HEADERS} <gtest/gtest.h> <gmock/gmock.h>)
gtest_discover_tests(drift_owl_tests
    WORKING_DIRECTORY "${CMAKE_BINARY_DIR}"
    DISCOVERY_TIMEOUT 120
    PROPERTIES ENVIRONMENT "DRIFT_OWL_TEST_DATA=${CMAKE_BINARY_DIR}/test-data")

# The tests that need a display run through this wrapper on one Xvfb server, started and
# stopped by the fixture in tests/framework/tests.cmake.
set(DRIFT_OWL_XVFB "${CMAKE_SOURCE_DIR}/tests/framework/run-with-xvfb.sh")
set(DRIFT_OWL_XVFB_STATE "${CMAKE_BINARY_DIR}/xvfb-for-tests")

file(GLOB DRIFT_OWL_SUBDIR_CMAKE CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/*/tests.cmake")
foreach(_extra IN LISTS DRIFT_OWL_SUBDIR_CMAKE)
    include("${_extra}")
endforeach()

# The engine's plain vector code, tested beside the native code (off unless asked for).
include(cmake/ScalarEngineTests.cmake)
