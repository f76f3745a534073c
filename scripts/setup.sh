#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages Tarn builds with (idempotent), then configures the build folder.
# Usage: scripts/setup.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build}

packages=(
    g++ cmake ninja-build pkg-config ccache
    juce-modules-source                      # JUCE 7 modules and its CMake package
    libflac-dev libvorbis-dev libogg-dev     # codecs Debian strips from JUCE
    libpng-dev libjpeg-dev
    libavformat-dev libavcodec-dev libswresample-dev   # the analyser's file input (never the plug-in)
    ffmpeg                                   # tests and benchmarks encode and compare with it (never the product)
    libebur128-dev                           # the oracle the standard loudness is tested against
    libgtest-dev libbenchmark-dev
    fonts-dejavu-core fonts-dejavu-extra     # the typefaces compiled into the interface (extra: oblique)
    help2man bash-completion                 # the man page, from tarn --help; the completion's test
    dpkg-dev lintian lilv-utils              # the Debian package: its dependencies, its check, lv2info
    parallel                                 # GNU parallel: the catalogue recipe's test
    audacity xvfb xauth x11-utils x11-apps xdotool xclip openbox   # the marker files imported into Audacity (validation)
    libavcodec-dev libavutil-dev libswresample-dev   # the analyser's codec round trip (never the plug-in)
    ffmpeg                                   # the command line the codec round trip is checked against (tests, benchmark)
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "setup: installing ${missing[*]}"
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}"
fi

cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release
