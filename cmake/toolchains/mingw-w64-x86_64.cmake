# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 compilers. The posix thread
# variant is required: the win32 variant's C++ library has no std::mutex or std::thread.
#
#   cmake -S . -B build-windows -G Ninja \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake \
#         -DJUCE_DIR=/usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5 \
#         -DDRIFT_OWL_WINDOWS_DEPS=<prefix made by scripts/prepare-windows-deps.sh>

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(_drift_owl_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_drift_owl_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_drift_owl_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${_drift_owl_mingw}-windres)
set(CMAKE_AR ${_drift_owl_mingw}-gcc-ar-posix CACHE FILEPATH "Archiver")
set(CMAKE_RANLIB ${_drift_owl_mingw}-gcc-ranlib-posix CACHE FILEPATH "Archive indexer")

# Libraries and headers come from the MinGW sysroot and the prefix of cross-built
# dependencies only; programs (juceaide, the code generators) are the build machine's.
set(CMAKE_FIND_ROOT_PATH /usr/${_drift_owl_mingw})
if(DRIFT_OWL_WINDOWS_DEPS)
    list(APPEND CMAKE_FIND_ROOT_PATH "${DRIFT_OWL_WINDOWS_DEPS}")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# Test executables run under Wine (CTest and test discovery use this).
find_program(DRIFT_OWL_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(DRIFT_OWL_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${DRIFT_OWL_WINE}")
endif()
