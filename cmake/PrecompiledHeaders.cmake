# Precompiled headers (-DDRIFT_OWL_PRECOMPILED_HEADERS=ON|OFF). Nearly all of the compile time
# of one of the project's own sources is spent parsing JUCE's module headers (and GoogleTest's
# or Google Benchmark's). A unity build (cmake/CompilerSettings.cmake, the default) parses them
# once per batch of sources; there a precompiled header, which takes as long to build as two
# batches and nearly as long to load as to parse, costs more than it saves, so it is off. With
# -DCMAKE_UNITY_BUILD=OFF it is on: each target with many sources parses the headers once,
# into a precompiled header that its sources then load. The project's own headers are never
# precompiled: every source still compiles them with the project's warnings.
if(CMAKE_UNITY_BUILD)
    set(_drift_owl_precompile_by_default OFF)
else()
    set(_drift_owl_precompile_by_default ON)
endif()
option(DRIFT_OWL_PRECOMPILED_HEADERS "Precompile JUCE's and the test frameworks' headers"
       ${_drift_owl_precompile_by_default})

# The module headers the project's sources include (these two include all the others they use).
set(DRIFT_OWL_PRECOMPILED_JUCE_HEADERS
    <juce_audio_processors/juce_audio_processors.h>
    <juce_dsp/juce_dsp.h>)

# drift_owl_precompile_headers(<target> <header>...): the target's sources load the headers
# precompiled. drift_owl_precompile_headers(<target> REUSE_FROM <other>): they load the other
# target's (its compile settings must be the same).
function(drift_owl_precompile_headers target)
    if(NOT DRIFT_OWL_PRECOMPILED_HEADERS)
        return()
    endif()
    if(ARGV1 STREQUAL "REUSE_FROM")
        target_precompile_headers(${target} REUSE_FROM ${ARGV2})
    else()
        target_precompile_headers(${target} PRIVATE ${ARGN})
    endif()
endfunction()
