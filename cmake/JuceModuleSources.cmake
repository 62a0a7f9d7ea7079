# JUCE's module sources, which targets compile beside the project's own: compiled without the
# project's warnings (they are not ours to fix), without the precompiled headers (they include
# the module headers under settings of their own) and each on its own in a unity build. In a
# sanitizer build the modules outside DRIFT_OWL_SANITIZED_JUCE_MODULES are not instrumented
# (cmake/Sanitizers.cmake) and are optimised less (-O1), which compiles them faster: there they
# only carry the tests.
file(GLOB _drift_owl_juce_module_sources "${JUCE_MODULES_DIR}/*/*.cpp" "${JUCE_MODULES_DIR}/*/*.mm")
list(APPEND _drift_owl_juce_module_sources
    "${JUCE_MODULES_DIR}/juce_audio_plugin_client/LV2/juce_LV2TurtleDumpProgram.cpp")
set_source_files_properties(${_drift_owl_juce_module_sources} PROPERTIES
    COMPILE_OPTIONS "-w"
    SKIP_PRECOMPILE_HEADERS ON
    SKIP_UNITY_BUILD_INCLUSION ON)

if(DRIFT_OWL_SANITIZE)
    foreach(_source IN LISTS _drift_owl_juce_module_sources)
        get_filename_component(_module_dir "${_source}" DIRECTORY)
        string(REGEX REPLACE "^.*/(juce_[a-z_]+)(/.*)?$" "\\1" _module "${_module_dir}")
        if(NOT _module IN_LIST DRIFT_OWL_SANITIZED_JUCE_MODULES)
            set_source_files_properties("${_source}" PROPERTIES COMPILE_OPTIONS "-w;-fno-sanitize=all;-g0;-O1")
        endif()
    endforeach()
endif()
