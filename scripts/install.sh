#!/usr/bin/env bash
# Installs the dependencies, builds the plug-in and installs it where Linux hosts look:
# the VST3 into ~/.vst3, the LV2 into ~/.lv2, the Standalone application into ~/.local/bin,
# and the factory presets into the product data folder ($XDG_CONFIG_HOME, else ~/.config, then
# Hollenby/Drift Owl/Presets/Factory), and the editor's preferences file with its defaults in the
# same data folder's Preferences/ when there is none.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
build=${BUILD_DIR:-build}
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDRIFT_OWL_BUILD_TESTS=OFF \
      -DDRIFT_OWL_PROFILE_GUIDED=ON -DCMAKE_INSTALL_PREFIX="$HOME/.local"
cmake --build "$build" --parallel "$(nproc)"
cmake --install "$build"

# The editor's preferences file with the defaults (scale 1, update button shown; the Windows
# installer ships the same file), only when there is none: the plug-in itself never creates it,
# and a user's own stays as it is.
if [[ "${XDG_CONFIG_HOME:-}" == /* ]]; then config=$XDG_CONFIG_HOME; else config=$HOME/.config; fi
preferences="$config/Hollenby/Drift Owl/Preferences/drift_owl_preferences.xml"
if [ ! -e "$preferences" ]; then
    mkdir -p "$(dirname "$preferences")"
    cp resources/preferences/drift_owl_preferences.xml "$preferences"
fi
