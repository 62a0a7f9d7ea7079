# Settings of the Windows x64 build (cross-compiled with MinGW-w64, see
# cmake/toolchains/mingw-w64-x86_64.cmake and scripts/test-windows.sh), in one place.
#
# On Windows only the VST3 is built. JUCE there uses the Win32 APIs (WinINet for HTTPS, the
# shell, GDI/DirectWrite): no curl, and no FLAC or Ogg Vorbis (the product's impulse response
# is WAV). Debian's JUCE still reads images with the external zlib, PNG and JPEG libraries:
# zlib comes with MinGW, PNG and JPEG from the prefix that scripts/prepare-windows-deps.sh
# builds. Everything links statically, so the DLL needs only Windows' own DLLs.

if(NOT WIN32)
    return()
endif()

if(NOT MINGW)
    message(FATAL_ERROR "The Windows build is made with MinGW-w64: "
                        "-DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake")
endif()

set(DRIFT_OWL_WINDOWS_DEPS "${DRIFT_OWL_WINDOWS_DEPS}" CACHE PATH
    "Prefix of the static PNG and JPEG libraries made by scripts/prepare-windows-deps.sh")
foreach(_lib libpng16.a libjpeg.a)
    if(NOT EXISTS "${DRIFT_OWL_WINDOWS_DEPS}/lib/${_lib}")
        message(FATAL_ERROR "${_lib} not found in DRIFT_OWL_WINDOWS_DEPS='${DRIFT_OWL_WINDOWS_DEPS}': "
                            "run scripts/prepare-windows-deps.sh and pass the prefix it prints")
    endif()
endforeach()

set(DRIFT_OWL_PLUGIN_FORMATS VST3)

# No MinGW runtime DLLs (libstdc++, libgcc, winpthread) beside the plug-in; Release is stripped.
add_link_options(-static $<$<CONFIG:Release>:-s>)
# JUCE's large translation units exceed the default COFF section count.
add_compile_options(-Wa,-mbig-obj)

add_library(drift_owl_platform_libraries INTERFACE)
target_include_directories(drift_owl_platform_libraries SYSTEM INTERFACE
    "${DRIFT_OWL_WINDOWS_DEPS}/include")
target_link_libraries(drift_owl_platform_libraries INTERFACE
    "${DRIFT_OWL_WINDOWS_DEPS}/lib/libpng16.a"
    "${DRIFT_OWL_WINDOWS_DEPS}/lib/libjpeg.a"
    z
    shell32) # SHGetSpecialFolderPathW for the application-data folder
target_compile_definitions(drift_owl_platform_libraries INTERFACE
    JUCE_USE_CURL=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0)
