# The Windows build's tests, run under Wine on the build machine (scripts/test-windows.sh) or
# on Windows: the VST3 host check and the console unit tests of the folders listed below.
# Included by cmake/Tests.cmake; the Linux build has nothing here.

if(NOT WIN32)
    return()
endif()

# Paths handed to the Windows programs: under Wine the drive Z: is the build machine's root.
function(drift_owl_windows_path out path)
    if(CMAKE_HOST_WIN32)
        file(TO_NATIVE_PATH "${path}" native)
    else()
        string(REPLACE "/" "\\" native "Z:${path}")
    endif()
    set(${out} "${native}" PARENT_SCOPE)
endfunction()

get_target_property(_drift_owl_vst3_bundle DriftOwl_VST3 JUCE_PLUGIN_ARTEFACT_FILE)
drift_owl_windows_path(_drift_owl_vst3_bundle "${_drift_owl_vst3_bundle}")
drift_owl_windows_path(_drift_owl_test_data "${CMAKE_BINARY_DIR}/test-data")

#===============================================================================================
# The host: JUCE's VST3 hosting in a console program of its own.
juce_add_console_app(drift_owl_windows_host PRODUCT_NAME "Drift Owl Windows Host")
# With the plug-in's own code for its data folder, where the installed files are looked for.
target_sources(drift_owl_windows_host PRIVATE
    "${CMAKE_SOURCE_DIR}/tests/windows/WindowsHost.cpp"
    "${CMAKE_SOURCE_DIR}/framework/ProductDataFolder.cpp")
target_include_directories(drift_owl_windows_host PRIVATE "${CMAKE_SOURCE_DIR}")
target_compile_definitions(drift_owl_windows_host PRIVATE
    DRIFT_OWL_VERSION="${PROJECT_VERSION}" # the version the plug-in must describe
    JUCE_PLUGINHOST_VST3=1
    JUCE_MODAL_LOOPS_PERMITTED=1 # the host lets the message loop run between its steps
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0)
# A test program: its copy of JUCE is compiled unoptimised (the plug-in it loads is optimised).
target_compile_options(drift_owl_windows_host PRIVATE -O0)
target_link_libraries(drift_owl_windows_host PRIVATE
    juce::juce_audio_processors
    drift_owl_platform_libraries
    juce::juce_recommended_config_flags)
add_dependencies(drift_owl_windows_host DriftOwl_VST3)

add_test(NAME windows_vst3_host COMMAND drift_owl_windows_host "${_drift_owl_vst3_bundle}")

#===============================================================================================
# Console unit tests of the platform-independent code, selected by folder under tests/, with
# the helpers of tests/support.
set(DRIFT_OWL_WINDOWS_TEST_FOLDERS framework processor dsp_library CACHE STRING
    "Folders under tests/ whose tests are built for Windows and run under Wine")

# GoogleTest built from Debian's sources (package googletest) with the cross compiler.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)

set(_drift_owl_windows_test_sources "${CMAKE_SOURCE_DIR}/tests/TestMain.cpp")
foreach(_folder IN ITEMS support LISTS DRIFT_OWL_WINDOWS_TEST_FOLDERS)
    file(GLOB_RECURSE _found CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/${_folder}/*.cpp")
    list(APPEND _drift_owl_windows_test_sources ${_found})
endforeach()
# The tests that draw on an X display (tests/<folder>/gui, run on Xvfb) are Linux's own.
list(FILTER _drift_owl_windows_test_sources EXCLUDE REGEX "/tests/[a-z_]+/gui/")
# The update checker with the installer this build makes, served on the loopback address; its
# requests and the installer download on the loopback address, and the editor closed during a
# check, with Windows' own network code.
list(APPEND _drift_owl_windows_test_sources
    "${CMAKE_SOURCE_DIR}/tests/editor/PublishedInstallerTests.cpp"
    "${CMAKE_SOURCE_DIR}/tests/editor/SecureFetchTests.cpp"
    "${CMAKE_SOURCE_DIR}/tests/editor/InstallerDownloadTests.cpp"
    "${CMAKE_SOURCE_DIR}/tests/editor/gui/EditorClosingTests.cpp")
list(REMOVE_DUPLICATES _drift_owl_windows_test_sources)

add_executable(drift_owl_windows_tests ${_drift_owl_windows_test_sources})
target_include_directories(drift_owl_windows_tests PRIVATE "${CMAKE_SOURCE_DIR}/tests")
# M_PI and the other <cmath> constants, which MinGW declares only on request in strict C++.
target_compile_definitions(drift_owl_windows_tests PRIVATE _USE_MATH_DEFINES)
target_link_libraries(drift_owl_windows_tests PRIVATE drift_owl_shared GTest::gtest GTest::gmock)
drift_owl_precompile_headers(drift_owl_windows_tests ${DRIFT_OWL_PRECOMPILED_JUCE_HEADERS} <gtest/gtest.h> <gmock/gmock.h>)

add_test(NAME windows_unit_tests COMMAND drift_owl_windows_tests)
set(_drift_owl_windows_test_environment "DRIFT_OWL_TEST_DATA=${_drift_owl_test_data}")
if(TARGET drift_owl_installer)
    add_dependencies(drift_owl_windows_tests drift_owl_installer)
    drift_owl_windows_path(_drift_owl_installer_path "${DRIFT_OWL_INSTALLER}")
    list(APPEND _drift_owl_windows_test_environment "DRIFT_OWL_WINDOWS_INSTALLER=${_drift_owl_installer_path}")
endif()
set_tests_properties(windows_unit_tests PROPERTIES ENVIRONMENT "${_drift_owl_windows_test_environment}")
