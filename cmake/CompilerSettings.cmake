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

# Unity build: each target compiles its own sources in batches, each batch one translation
# unit, so that JUCE's module headers (or their precompiled form) and the test frameworks'
# are loaded once per batch rather than once per source; most of the time of a source of
# ours goes there. JUCE's module sources are compiled on their own
# (cmake/JuceModuleSources.cmake). -DCMAKE_UNITY_BUILD=OFF compiles every source on its own.
# The names a source declares at namespace scope (anonymous namespaces included) must differ
# from those of the other sources of its target; each test source keeps its helpers in a
# namespace named after the file. The FFT fallback declares a name at global scope that other
# DSP sources declare locally (-Wshadow), and on Windows the product data folder's source
# includes <windows.h>, whose macros would reach the sources after it: both are compiled on
# their own.
set(CMAKE_UNITY_BUILD ON CACHE BOOL "Compile each target's sources in batches")
set(CMAKE_UNITY_BUILD_BATCH_SIZE 12 CACHE STRING "Sources per batch of a unity build")
# Paths from this file's folder: the ARM tests' own project includes it from another source folder.
get_filename_component(_drift_owl_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set_source_files_properties("${_drift_owl_root}/dsp/FFTFallback.cpp" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
if(WIN32)
    set_source_files_properties("${_drift_owl_root}/framework/ProductDataFolder.cpp"
        PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endif()
# In a batch every source is an included file to GCC, which then warns about each class that
# uses a type of its file's anonymous namespace (a test fixture, a member's type): a warning
# meant for headers. The build without batches still gives it.
if(CMAKE_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>")
endif()

# The engine's vector code (dsp/FloatQuad.h): "native" uses SSE2 or NEON where the target
# has it, "scalar" compiles the plain implementation everywhere. CI tests the plain code
# through -DDRIFT_OWL_SCALAR_ENGINE_TESTS=ON (cmake/ScalarEngineTests.cmake) instead.
set(DRIFT_OWL_SIMD "native" CACHE STRING "Vector code of the engine: native or scalar")
set_property(CACHE DRIFT_OWL_SIMD PROPERTY STRINGS native scalar)
if(DRIFT_OWL_SIMD STREQUAL "scalar")
    add_compile_definitions(DRIFT_OWL_SIMD_SCALAR=1)
elseif(NOT DRIFT_OWL_SIMD STREQUAL "native")
    message(FATAL_ERROR "DRIFT_OWL_SIMD must be native or scalar, not ${DRIFT_OWL_SIMD}")
endif()

# Keep the baseline x86-64 instruction set and IEEE semantics (no -ffast-math: it removes NaN checks).
add_compile_options(-fno-fast-math)

# Wider vectors on x86-64 (dsp/WideVectors.h): the project is compiled for the baseline
# instruction set, and the sources of a few kernels are compiled for AVX; the processor runs
# their code only where it has found AVX. Those sources are compiled on their own, never in a
# batch or with a precompiled header, whose code would then be AVX code too. Windows x64 keeps
# the stack aligned to 16 bytes, and MinGW's GCC spills 32-byte registers with moves that need
# 32: the assembler turns those into moves that need no alignment.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$" AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    set(_drift_owl_avx_options -mavx)
    if(WIN32 AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        list(APPEND _drift_owl_avx_options -Wa,-muse-unaligned-vector-move)
    endif()
    set_source_files_properties(
        "${_drift_owl_root}/dsp/WidePairSums.cpp"
        "${_drift_owl_root}/dsp/WideSpectrumProducts.cpp"
        "${_drift_owl_root}/processor/WideSaturation.cpp"
        PROPERTIES
        COMPILE_OPTIONS "${_drift_owl_avx_options}"
        SKIP_UNITY_BUILD_INCLUSION ON
        SKIP_PRECOMPILE_HEADERS ON)
    add_compile_definitions(DRIFT_OWL_WIDE_VECTORS=1)
endif()
