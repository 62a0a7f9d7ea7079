# Cross-compiles for 64-bit ARM Linux with Debian's g++-aarch64-linux-gnu; the programs built
# run on the build machine under qemu-user (package qemu-user).
#
#   cmake -S tests/arm -B build-arm -G Ninja \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake \
#         -DJUCE_DIR=/usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(_drift_owl_arm aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${_drift_owl_arm}-gcc)
set(CMAKE_CXX_COMPILER ${_drift_owl_arm}-g++)
set(CMAKE_AR ${_drift_owl_arm}-gcc-ar CACHE FILEPATH "Archiver")
set(CMAKE_RANLIB ${_drift_owl_arm}-gcc-ranlib CACHE FILEPATH "Archive indexer")

# Libraries and headers come from the cross sysroot and Debian's multiarch folders (zlib, as
# package zlib1g-dev:arm64); programs (JUCE's juceaide) are the build machine's.
set(CMAKE_FIND_ROOT_PATH /usr/${_drift_owl_arm})
set(CMAKE_LIBRARY_ARCHITECTURE ${_drift_owl_arm})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# Test executables run under qemu-user with the cross sysroot's loader and libraries (CTest
# uses this).
find_program(DRIFT_OWL_QEMU_AARCH64 qemu-aarch64 NO_CMAKE_FIND_ROOT_PATH)
if(DRIFT_OWL_QEMU_AARCH64)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${DRIFT_OWL_QEMU_AARCH64};-L;/usr/${_drift_owl_arm}")
endif()
