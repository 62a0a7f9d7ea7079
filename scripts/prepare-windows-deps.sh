#!/usr/bin/env bash
# Prepares the Windows x64 cross-build on a fresh Debian 12 machine: installs the MinGW-w64
# compilers, MinGW's zlib and Wine by name (scripts/install-deps.sh --windows), then builds
# static PNG and JPEG libraries for MinGW from Debian's own source packages (Debian packages
# neither for MinGW). JUCE's JPEG reader needs libjpeg's internal header and a `boolean`
# type that it can name.
#
# Usage: scripts/prepare-windows-deps.sh [PREFIX]
# PREFIX (default $DRIFT_OWL_WINDOWS_DEPS, else ~/.cache/drift-owl/windows-deps) receives
# include/ and lib/; it is reused while the source versions stay the same. The prefix is
# printed on the last line of the output.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

prefix=${1:-${DRIFT_OWL_WINDOWS_DEPS:-${XDG_CACHE_HOME:-$HOME/.cache}/drift-owl/windows-deps}}
toolchain=$repo/cmake/toolchains/mingw-w64-x86_64.cmake

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"

# The build's own packages and the cross-build's (MinGW-w64 posix, its zlib, Wine, GoogleTest's
# sources, dpkg-dev for `apt-get source`).
./scripts/install-deps.sh --windows

# The source packages of the libraries Debian's own libpng-dev and libjpeg-dev are built from.
sources=(libpng1.6 libjpeg-turbo)

# Source packages need deb-src entries; add them beside the binary ones when there are none.
if [ -z "$(apt-cache showsrc "${sources[0]}" 2>/dev/null)" ]; then
    if ! grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/; then
        if [ -f /etc/apt/sources.list.d/debian.sources ]; then
            sed 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources \
                | $SUDO tee /etc/apt/sources.list.d/drift-owl-deb-src.sources >/dev/null
        elif [ -f /etc/apt/sources.list ]; then
            grep -E '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' \
                | $SUDO tee /etc/apt/sources.list.d/drift-owl-deb-src.list >/dev/null
        fi
    fi
    $SUDO apt-get update -q
fi

# Every version of a source package that the archive lists, newest first.
source_versions() {
    apt-cache showsrc "$1" | sed -n 's/^Version: //p' | sort -rV | uniq
}

versions=""
for s in "${sources[@]}"; do
    v=$(source_versions "$s" | head -1)
    [ -n "$v" ] || { echo "no source package $s" >&2; exit 1; }
    versions+="$s $v"$'\n'
done
versions+="script $(cat "$repo/scripts/prepare-windows-deps.sh" "$toolchain" | sha1sum | cut -c1-12)"$'\n'

if [ -f "$prefix/versions.txt" ] && printf '%s' "$versions" | cmp -s - "$prefix/versions.txt"; then
    echo "Windows dependencies up to date in:"
    echo "$prefix"
    exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rm -rf "$prefix"
mkdir -p "$prefix"

chmod 755 "$work"
mkdir "$work/src"
chmod 777 "$work/src" # apt downloads as its own user
# An index may list a version whose files a mirror lacks (a security update, say): then the
# next older version is taken.
for s in "${sources[@]}"; do
    fetched=0
    for v in $(source_versions "$s"); do
        if (cd "$work/src" && apt-get source -q "$s=$v" >/dev/null 2>&1); then
            fetched=1
            echo "$s $v unpacked"
            break
        fi
        rm -rf "${work:?}/src/"*
    done
    [ "$fetched" -eq 1 ] || { echo "could not fetch the source package $s" >&2; exit 1; }
    mv "$work/src/"*/ "$work/" 2>/dev/null || true
    rm -rf "${work:?}/src/"*
done

common=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release
        -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_POSITION_INDEPENDENT_CODE=ON -Wno-dev)

png_src=$(find "$work" -maxdepth 1 -type d -name 'libpng1.6-*' | head -1)
cmake -S "$png_src" -B "$work/png-build" "${common[@]}" \
      -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DPNG_FRAMEWORK=OFF \
      -DSKIP_INSTALL_PROGRAMS=ON -DSKIP_INSTALL_FILES=ON \
      -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include \
      -DZLIB_LIBRARY=/usr/x86_64-w64-mingw32/lib/libz.a >/dev/null
cmake --build "$work/png-build" -j3 >/dev/null
cmake --install "$work/png-build" >/dev/null

jpeg_src=$(find "$work" -maxdepth 1 -type d -name 'libjpeg-turbo-*' | head -1)
cmake -S "$jpeg_src" -B "$work/jpeg-build" "${common[@]}" \
      -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF \
      -DCMAKE_INSTALL_LIBDIR="$prefix/lib" >/dev/null
cmake --build "$work/jpeg-build" -j3 >/dev/null
cmake --install "$work/jpeg-build" >/dev/null
# JUCE reads JPEG with JPEG_INTERNALS defined, which includes the internal header.
cp "$jpeg_src/jpegint.h" "$prefix/include/"
# JUCE includes jpeglib.h inside a namespace of its own, after windows.h, and names that
# namespace's `boolean`. The Windows jconfig.h skips its typedef once windows.h has declared
# the same type globally; declare it always (unsigned char, as the library was built with).
sed -i '/^#ifndef __RPCNDR_H__/{N;N;s/^#ifndef __RPCNDR_H__[^\n]*\n\(typedef unsigned char boolean;\)\n#endif/\1/}' \
    "$prefix/include/jconfig.h"
grep -q '^typedef unsigned char boolean;' "$prefix/include/jconfig.h" \
    || { echo "jconfig.h: boolean typedef not found" >&2; exit 1; }
rm -rf "${prefix:?}/bin" "${prefix:?}/share"

printf '%s' "$versions" > "$prefix/versions.txt"
echo "Windows dependencies built in:"
echo "$prefix"
