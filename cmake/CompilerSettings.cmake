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

# Warnings: every source of the project is compiled with them (and, with
# DRIFT_OWL_WARNINGS_AS_ERRORS, fails on them). JUCE's module sources, which targets compile
# beside the project's, are compiled without warnings (cmake/JuceModuleSources.cmake): theirs
# are not ours to fix. The flags are set for the whole project rather than per source file,
# so that a unity build (-DCMAKE_UNITY_BUILD=ON) can combine the project's sources.
set(DRIFT_OWL_WARNING_FLAGS -Wall -Wextra -Wshadow -Wnon-virtual-dtor)
if(DRIFT_OWL_WARNINGS_AS_ERRORS)
    list(APPEND DRIFT_OWL_WARNING_FLAGS -Werror)
endif()
add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:${DRIFT_OWL_WARNING_FLAGS}>")

# The engine's vector code (dsp/FloatQuad.h): "native" uses SSE2 or NEON where the target
# has it, "scalar" compiles the plain implementation everywhere, so that CI tests it.
set(DRIFT_OWL_SIMD "native" CACHE STRING "Vector code of the engine: native or scalar")
set_property(CACHE DRIFT_OWL_SIMD PROPERTY STRINGS native scalar)
if(DRIFT_OWL_SIMD STREQUAL "scalar")
    add_compile_definitions(DRIFT_OWL_SIMD_SCALAR=1)
elseif(NOT DRIFT_OWL_SIMD STREQUAL "native")
    message(FATAL_ERROR "DRIFT_OWL_SIMD must be native or scalar, not ${DRIFT_OWL_SIMD}")
endif()

# Keep the baseline x86-64 instruction set and IEEE semantics (no -ffast-math: it removes NaN checks).
add_compile_options(-fno-fast-math)
