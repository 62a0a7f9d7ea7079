#!/usr/bin/env bash
# Installs the user manual (the Manual install component of a configured build) as a user
# would and checks that a PDF lands in that user's product data folder, where the editor's
# "Read user manual" looks for it.
#
#   install_manual_check.sh <build-dir>
set -uo pipefail

build=${1:?usage: install_manual_check.sh <build-dir>}
work=$(mktemp -d "${TMPDIR:-/tmp}/drift-owl-manual.XXXXXX")
trap 'rm -rf "$work"' EXIT

home="$work/someone"
mkdir -p "$home"
if ! env -u XDG_CONFIG_HOME HOME="$home" cmake --install "$build" --component Manual > "$work/install.out" 2>&1; then
    echo "FAIL install: $(tail -n 3 "$work/install.out")"
    exit 1
fi

pdf="$home/.config/Hollenby/Drift Owl/Manual/Drift-Owl-User-Manual.pdf"
if [ ! -s "$pdf" ]; then
    echo "FAIL no manual at $pdf: $(find "$work" -type f | head -n 3)"
    exit 1
elif [ "$(head -c 5 "$pdf")" != "%PDF-" ]; then
    echo "FAIL $pdf is not a PDF"
    exit 1
fi
echo "PASS $pdf ($(stat -c %s "$pdf") bytes)"
