#!/usr/bin/env bash
# Installs the factory presets (the FactoryPresets install component of a configured build)
# as different users would, and checks where they land: the installing user's configuration
# folder, $XDG_CONFIG_HOME when it names an absolute path, else $HOME/.config, whatever
# HOME was when the build was configured.
#
#   install_presets_check.sh <build-dir> <source-dir>
set -uo pipefail

build=${1:?usage: install_presets_check.sh <build-dir> <source-dir>}
source=${2:?usage: install_presets_check.sh <build-dir> <source-dir>}
work=$(mktemp -d "${TMPDIR:-/tmp}/drift-owl-install.XXXXXX")
trap 'rm -rf "$work"' EXIT

expected=$(cd "$source/resources/presets/Factory" && ls -- *.hbp | sort | paste -sd ",")
failed=0

check() { # what home xdg_config_home expected_folder
    local what=$1 home=$2 xdg=$3 folder=$4 out="$work/install.out"
    rm -rf "$work/users"
    mkdir -p "$home"
    if [ "$xdg" = "<unset>" ]; then
        env -u XDG_CONFIG_HOME HOME="$home" cmake --install "$build" --component FactoryPresets > "$out" 2>&1
    else
        env HOME="$home" XDG_CONFIG_HOME="$xdg" cmake --install "$build" --component FactoryPresets > "$out" 2>&1
    fi
    local status=$?
    local found
    found=$(cd "$folder" 2>/dev/null && ls -- *.hbp 2>/dev/null | sort | paste -sd ",")
    local elsewhere
    elsewhere=$(find "$work/users" -name '*.hbp' -not -path "$folder/*" | head -n 1)
    if [ $status -ne 0 ]; then
        echo "FAIL $what: install failed: $(tail -n 3 "$out")"; failed=1
    elif [ -z "$expected" ] || [ "$found" != "$expected" ]; then
        echo "FAIL $what: $folder holds [$found], expected [$expected]"; failed=1
    elif [ -n "$elsewhere" ]; then
        echo "FAIL $what: a preset also landed at $elsewhere"; failed=1
    else
        echo "PASS $what: $folder"
    fi
}

user="$work/users/someone"
check "no XDG_CONFIG_HOME" "$user" "<unset>" "$user/.config/Hollenby/Drift Owl/Presets/Factory"
check "empty XDG_CONFIG_HOME" "$user" "" "$user/.config/Hollenby/Drift Owl/Presets/Factory"
check "relative XDG_CONFIG_HOME is ignored" "$user" "relative/config" "$user/.config/Hollenby/Drift Owl/Presets/Factory"
check "absolute XDG_CONFIG_HOME" "$user" "$work/users/xdg config" "$work/users/xdg config/Hollenby/Drift Owl/Presets/Factory"

exit $failed
