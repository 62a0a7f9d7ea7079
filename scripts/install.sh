#!/usr/bin/env bash
# Installs the dependencies, builds the plug-in and installs it where Linux hosts look:
# the VST3 into ~/.vst3, the LV2 into ~/.lv2, the Standalone application into ~/.local/bin,
# and the factory presets into the product data folder ($XDG_CONFIG_HOME, else ~/.config, then
# Hollenby/Drift Owl/Presets/Factory).
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
build=${BUILD_DIR:-build}
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDRIFT_OWL_BUILD_TESTS=OFF \
      -DCMAKE_INSTALL_PREFIX="$HOME/.local"
cmake --build "$build" --parallel "$(nproc)"
cmake --install "$build"
