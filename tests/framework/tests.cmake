# Tests that need a display (tests/<folder>/gui/): their own executable, run on Xvfb. CTest starts one server
# for all of them (the xvfb fixture) and runs each test through a wrapper that points DISPLAY
# at it; the wrapper is the test command's emulator, and starts a private server when the
# executable is run without that fixture (test discovery, or by hand through the wrapper).
# The other framework tests are part of drift_owl_tests and run without a display.
file(GLOB DRIFT_OWL_GUI_TEST_SOURCES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/*/gui/*.cpp")

add_executable(drift_owl_gui_tests ${DRIFT_OWL_GUI_TEST_SOURCES})
target_include_directories(drift_owl_gui_tests PRIVATE "${CMAKE_SOURCE_DIR}/tests" "${CMAKE_SOURCE_DIR}/tests/framework")
target_link_libraries(drift_owl_gui_tests PRIVATE drift_owl_shared GTest::gtest)
set_target_properties(drift_owl_gui_tests PROPERTIES CROSSCOMPILING_EMULATOR "${DRIFT_OWL_XVFB}")

add_test(NAME Xvfb.Start COMMAND "${DRIFT_OWL_XVFB}" --start "${DRIFT_OWL_XVFB_STATE}")
add_test(NAME Xvfb.Stop COMMAND "${DRIFT_OWL_XVFB}" --stop "${DRIFT_OWL_XVFB_STATE}")
set_tests_properties(Xvfb.Start PROPERTIES FIXTURES_SETUP xvfb)
set_tests_properties(Xvfb.Stop PROPERTIES FIXTURES_CLEANUP xvfb)

gtest_discover_tests(drift_owl_gui_tests
    WORKING_DIRECTORY "${CMAKE_BINARY_DIR}"
    DISCOVERY_TIMEOUT 120
    PROPERTIES
        FIXTURES_REQUIRED xvfb
        ENVIRONMENT "DRIFT_OWL_TEST_DATA=${CMAKE_BINARY_DIR}/test-data;DRIFT_OWL_XVFB_STATE=${DRIFT_OWL_XVFB_STATE}")
