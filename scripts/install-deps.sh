#!/usr/bin/env bash
# Installs, by name from Debian's package archive, everything the build needs; with
# --tests also what the tests and the host checks need; with --windows also what the Windows
# cross-build and its checks under Wine need (scripts/prepare-windows-deps.sh); with --arm also
# what the 64-bit ARM cross-build and its tests under qemu-user need (scripts/test-arm.sh); with
# --bench also the plug-in the host benchmark compares with (scripts/bench-host.sh).
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config ccache
    juce-modules-source
    libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libxcomposite-dev
    libfreetype-dev libfontconfig1-dev libcurl4-openssl-dev libasound2-dev
    libflac-dev libvorbis-dev libogg-dev libpng-dev libjpeg-dev zlib1g-dev
    fonts-dejavu-core fonts-lato fonts-open-sans fonts-font-awesome
    groff
)

for arg in "$@"; do
    case "$arg" in
        --tests)
            packages+=(libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth
                       ardour lilv-utils liblilv-dev serdi lv2-dev jalv sox python3 python3-xlib)
            ;;
        --windows)
            packages+=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 libz-mingw-w64-dev
                       wine64 googletest dpkg-dev xvfb xauth python3-xlib nsis)
            ;;
        --arm)
            packages+=(g++-aarch64-linux-gnu qemu-user googletest zlib1g-dev:arm64)
            ;;
        --bench)
            packages+=(guitarix-lv2 lilv-utils xvfb xauth)
            ;;
        *) echo "unknown option: $arg" >&2; exit 2 ;;
    esac
done

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO="sudo"
    # Libraries for another architecture (name:arch) come from Debian's multiarch archive.
    [[ " ${missing[*]}" == *:arm64* ]] && $SUDO dpkg --add-architecture arm64
    $SUDO apt-get update -q
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
