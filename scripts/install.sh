#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the built plug-ins, the analyser with its man page and bash completion, and the
# Standalone with its desktop entry and icon.
#   scripts/install.sh                 VST3 to ~/.vst3, LV2 to ~/.lv2, CLAP to ~/.clap, programs to ~/.local/bin, the rest to ~/.local/share
#   scripts/install.sh --prefix DIR    DIR/lib/vst3, DIR/lib/lv2, DIR/lib/clap, DIR/bin and DIR/share (e.g. /usr/local)
# The CLAP is installed when the build made one (it needs clap-juce-extensions: see the README).
# Build first (scripts/demo.sh or scripts/test.sh); this script only copies what the build made.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=build
prefix=""
while [ $# -gt 0 ]; do
    case "$1" in
        --prefix) prefix=${2:?--prefix needs a folder}; shift 2 ;;
        --build) build_dir=${2:?--build needs a folder}; shift 2 ;;
        -h|--help) sed -n '2,6p' "$0"; exit 0 ;;
        *) echo "install: unknown argument $1" >&2; exit 2 ;;
    esac
done

if [ -n "$prefix" ]; then
    vst3_dir="$prefix/lib/vst3"; lv2_dir="$prefix/lib/lv2"; clap_dir="$prefix/lib/clap"; bin_dir="$prefix/bin"; share_dir="$prefix/share"
else
    vst3_dir="$HOME/.vst3"; lv2_dir="$HOME/.lv2"; clap_dir="$HOME/.clap"; bin_dir="$HOME/.local/bin"; share_dir="$HOME/.local/share"
fi

artefacts="$build_dir/source/Tarn_artefacts/Release"
for needed in "$artefacts/VST3/Tarn.vst3" "$artefacts/LV2/Tarn.lv2" "$artefacts/Standalone/Tarn" "$build_dir/tools/tarn/tarn" \
              "$build_dir/packaging/tarn.1.gz"; do
    [ -e "$needed" ] || { echo "install: $needed is missing; build first (scripts/demo.sh)" >&2; exit 1; }
done

mkdir -p "$vst3_dir" "$lv2_dir" "$bin_dir"
rm -rf "$vst3_dir/Tarn.vst3" "$lv2_dir/Tarn.lv2"
cp -R "$artefacts/VST3/Tarn.vst3" "$vst3_dir/"
cp -R "$artefacts/LV2/Tarn.lv2" "$lv2_dir/"
install -m 755 "$build_dir/tools/tarn/tarn" "$bin_dir/tarn"
install -m 755 "$artefacts/Standalone/Tarn" "$bin_dir/tarn-standalone"
install -D -m 644 "$build_dir/packaging/tarn.1.gz" "$share_dir/man/man1/tarn.1.gz"
install -D -m 644 "$build_dir/packaging/tarn-standalone.1.gz" "$share_dir/man/man1/tarn-standalone.1.gz"
install -D -m 644 packaging/tarn.bash-completion "$share_dir/bash-completion/completions/tarn"
install -D -m 644 packaging/tarn-standalone.desktop "$share_dir/applications/tarn-standalone.desktop"
install -D -m 644 resources/tarn-icon-256.png "$share_dir/icons/hicolor/256x256/apps/tarn.png"
# The terms that travel with the binaries.
install -D -m 644 -t "$share_dir/doc/tarn" LICENSE THIRD_PARTY.md
install -D -m 644 -t "$share_dir/doc/tarn/licences" licences/*
installed="$vst3_dir/Tarn.vst3, $lv2_dir/Tarn.lv2"
if [ -f "$artefacts/CLAP/Tarn.clap" ]; then
    mkdir -p "$clap_dir"
    install -m 755 "$artefacts/CLAP/Tarn.clap" "$clap_dir/Tarn.clap"
    installed="$installed, $clap_dir/Tarn.clap"
fi

echo "installed: $installed, $bin_dir/tarn, $bin_dir/tarn-standalone (man pages, completion, desktop entry, licences in $share_dir)"
case ":$PATH:" in *":$bin_dir:"*) ;; *) echo "note: $bin_dir is not on your PATH" ;; esac
