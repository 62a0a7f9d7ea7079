# JUCE's configuration, set in one place for every target that compiles JUCE modules.

add_library(drift_owl_juce_config INTERFACE)
target_compile_definitions(drift_owl_juce_config INTERFACE
    JUCE_WEB_BROWSER=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)

if(WIN32)
    # The codecs, networking and image libraries of the Windows build: cmake/Windows.cmake.
    target_link_libraries(drift_owl_juce_config INTERFACE drift_owl_platform_libraries)
else()
    target_compile_definitions(drift_owl_juce_config INTERFACE
        JUCE_USE_CURL=1
        JUCE_USE_FLAC=1
        JUCE_USE_OGGVORBIS=1)

    # Debian's JUCE is patched to use the system FLAC, Vorbis and Ogg libraries but its CMake
    # package does not link them.
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(DRIFT_OWL_CODECS REQUIRED IMPORTED_TARGET flac vorbisenc vorbisfile vorbis ogg)
    pkg_check_modules(DRIFT_OWL_CURL REQUIRED IMPORTED_TARGET libcurl)
    target_link_libraries(drift_owl_juce_config INTERFACE
        PkgConfig::DRIFT_OWL_CODECS PkgConfig::DRIFT_OWL_CURL)
endif()

# The JUCE modules the plug-in uses.
set(DRIFT_OWL_JUCE_MODULES
    juce::juce_audio_utils
    juce::juce_audio_processors
    juce::juce_audio_formats
    juce::juce_audio_devices
    juce::juce_audio_basics
    juce::juce_dsp
    juce::juce_gui_extra
    juce::juce_cryptography
    juce::juce_gui_basics
    juce::juce_graphics
    juce::juce_events
    juce::juce_data_structures
    juce::juce_core)
