# Compiler settings shared by every target of the project.

# ccache caches a source that loads a precompiled header (cmake/PrecompiledHeaders.cmake) only
# when told that the header's macros and time stamps need not be part of its key; the
# precompiled header's own contents are.
find_program(DRIFT_OWL_CCACHE ccache)
if(DRIFT_OWL_CCACHE)
    set(_drift_owl_ccache_launcher "${CMAKE_COMMAND}" -E env
        "CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime"
        "${DRIFT_OWL_CCACHE}")
    set(CMAKE_C_COMPILER_LAUNCHER ${_drift_owl_ccache_launcher})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${_drift_owl_ccache_launcher})
endif()

# Warnings for the project's own sources only (JUCE's module sources are compiled in the
# same targets, and their warnings are not ours to fix).
set(DRIFT_OWL_WARNING_FLAGS -Wall -Wextra -Wshadow -Wnon-virtual-dtor)
if(DRIFT_OWL_WARNINGS_AS_ERRORS)
    list(APPEND DRIFT_OWL_WARNING_FLAGS -Werror)
endif()
# The engine's vector code (dsp/FloatQuad.h): "native" uses SSE2 or NEON where the target
# has it, "scalar" compiles the plain implementation everywhere, so that CI tests it. Only the
# project's own sources see the choice (JUCE's module objects stay shared with other builds);
# every source that includes the vector type is one of them.
set(DRIFT_OWL_SIMD "native" CACHE STRING "Vector code of the engine: native or scalar")
set_property(CACHE DRIFT_OWL_SIMD PROPERTY STRINGS native scalar)
set(DRIFT_OWL_OWN_DEFINITIONS "")
if(DRIFT_OWL_SIMD STREQUAL "scalar")
    list(APPEND DRIFT_OWL_OWN_DEFINITIONS DRIFT_OWL_SIMD_SCALAR=1)
elseif(NOT DRIFT_OWL_SIMD STREQUAL "native")
    message(FATAL_ERROR "DRIFT_OWL_SIMD must be native or scalar, not ${DRIFT_OWL_SIMD}")
endif()

function(drift_owl_own_warnings)
    set_source_files_properties(${ARGN} PROPERTIES
        COMPILE_OPTIONS "${DRIFT_OWL_WARNING_FLAGS}"
        COMPILE_DEFINITIONS "${DRIFT_OWL_OWN_DEFINITIONS}")
endfunction()

# Keep the baseline x86-64 instruction set and IEEE semantics (no -ffast-math: it removes NaN checks).
add_compile_options(-fno-fast-math)
