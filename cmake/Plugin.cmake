# The plug-in: one shared-code static library (JUCE's modules and all of the project's
# sources, compiled once) that the VST3, LV2 and Standalone targets and every test link.

# The formats built (cmake/Windows.cmake builds only the VST3 on Windows).
if(NOT DEFINED DRIFT_OWL_PLUGIN_FORMATS)
    set(DRIFT_OWL_PLUGIN_FORMATS VST3 LV2 Standalone)
endif()

set(DRIFT_OWL_LV2_URI "https://hollenby.example/plugins/drift-owl")
set(DRIFT_OWL_COMPANY_EMAIL "support@hollenby.example")

juce_add_plugin(DriftOwl
    PRODUCT_NAME "Drift Owl"
    PLUGIN_NAME "Drift Owl"
    COMPANY_NAME "Hollenby"
    COMPANY_WEBSITE "https://hollenby.example"
    COMPANY_EMAIL "${DRIFT_OWL_COMPANY_EMAIL}"
    BUNDLE_ID "com.Hollenby.DriftOwl"
    PLUGIN_MANUFACTURER_CODE HlBy
    PLUGIN_CODE DfOw
    VERSION ${PROJECT_VERSION}
    DESCRIPTION "Tape delay with three playback heads"
    FORMATS ${DRIFT_OWL_PLUGIN_FORMATS}
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    COPY_PLUGIN_AFTER_BUILD FALSE
    VST3_CATEGORIES Fx Delay
    LV2URI "${DRIFT_OWL_LV2_URI}")

# Debian's JUCE checks for JucePlugin_LV2URI before the generated LV2 header defines it, and
# otherwise falls back to the plug-in's name, which is not a valid IRI ("Drift Owl"): hosts then
# reject the bundle's Turtle files. Defining it on the shared code fixes the URI everywhere.
target_compile_definitions(DriftOwl PUBLIC JucePlugin_LV2URI="${DRIFT_OWL_LV2_URI}")

file(GLOB_RECURSE DRIFT_OWL_SOURCES CONFIGURE_DEPENDS
    "${CMAKE_SOURCE_DIR}/framework/*.cpp"
    "${CMAKE_SOURCE_DIR}/dsp/*.cpp"
    "${CMAKE_SOURCE_DIR}/visualisation/*.cpp"
    "${CMAKE_SOURCE_DIR}/processor/*.cpp"
    "${CMAKE_SOURCE_DIR}/editor/*.cpp"
    "${CMAKE_SOURCE_DIR}/plugin/*.cpp")
target_sources(DriftOwl PRIVATE ${DRIFT_OWL_SOURCES})
drift_owl_precompile_headers(DriftOwl ${DRIFT_OWL_PRECOMPILED_JUCE_HEADERS})

target_include_directories(DriftOwl PUBLIC "${CMAKE_SOURCE_DIR}")

target_link_libraries(DriftOwl
    PRIVATE
        ${DRIFT_OWL_JUCE_MODULES}
    PUBLIC
        drift_owl_juce_config
        drift_owl_resources
        juce::juce_recommended_config_flags)

# The LV2 bundle's Turtle, once JUCE's helper has written it (cmake/Lv2Turtle.cmake): the
# plug-in is declared a delay, and the manufacturer's address becomes a mailto: IRI.
if(TARGET DriftOwl_LV2)
    add_custom_command(TARGET DriftOwl_LV2 POST_BUILD
        COMMAND "${CMAKE_COMMAND}" "-Dbundle=$<TARGET_FILE_DIR:DriftOwl_LV2>"
                "-Demail=${DRIFT_OWL_COMPANY_EMAIL}" -P "${CMAKE_SOURCE_DIR}/cmake/Lv2Turtle.cmake"
        VERBATIM)
endif()

# Test executables link the shared code and need the module headers it compiles against.
add_library(drift_owl_shared INTERFACE)
target_link_libraries(drift_owl_shared INTERFACE DriftOwl)
target_include_directories(drift_owl_shared INTERFACE
    $<TARGET_PROPERTY:DriftOwl,INCLUDE_DIRECTORIES>)
target_compile_definitions(drift_owl_shared INTERFACE
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1)
