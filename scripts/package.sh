#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package from the build folder (cpack -G DEB: tarn_VERSION_amd64.deb in
# BUILD/package), checks it with lintian (an error fails; the warnings are listed and explained
# in docs/contributing.md), then unpacks it into a scratch folder and runs what it holds: the
# unpacked tarn's --version and lv2info on the unpacked LV2. Nothing is installed on the machine.
# Usage: scripts/package.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=$(cd "${1:-build}" && pwd)
out="$build_dir/package"

cmake --build "$build_dir" --parallel 2
rm -rf "$out" && mkdir -p "$out"
(cd "$out" && cpack -G DEB --config "$build_dir/CPackConfig.cmake" > cpack.log) || { cat "$out/cpack.log"; exit 1; }
deb=$(ls "$out"/tarn_*_amd64.deb)
echo "package: $deb ($(du -h "$deb" | cut -f1))"

# lintian exits non-zero on errors; its warnings are printed for the record.
lintian --tag-display-limit 0 "$deb" | tee "$out/lintian.txt"
if grep -q '^E:' "$out/lintian.txt"; then
    echo "package: lintian reports errors"; exit 1
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
dpkg -x "$deb" "$scratch"
version=$("$scratch/usr/bin/tarn" --version)
[ "$version" = "tarn $(sed -nE 's/^project\(Tarn VERSION ([0-9.]+).*/\1/p' CMakeLists.txt)" ] || { echo "package: the unpacked tarn says '$version'"; exit 1; }
uri=$(sed -nE 's/^set\(TARN_MAKER_URL "([^"]+)".*/\1/p' cmake/TarnJuce.cmake)/plugins/tarn
LV2_PATH="$scratch/usr/lib/lv2" lv2info "$uri" > "$out/lv2info.txt" || { echo "package: lv2info does not find $uri in the unpacked LV2"; exit 1; }
grep -q 'Name: *Tarn' "$out/lv2info.txt" || { echo "package: lv2info gives no name for $uri"; cat "$out/lv2info.txt"; exit 1; }
for f in usr/bin/tarn-standalone usr/lib/vst3/Tarn.vst3 usr/share/man/man1/tarn.1.gz usr/share/bash-completion/completions/tarn \
         usr/share/applications/tarn-standalone.desktop usr/share/icons/hicolor/256x256/apps/tarn.png usr/share/doc/tarn/copyright; do
    [ -e "$scratch/$f" ] || { echo "package: $f is missing"; exit 1; }
done
echo "package: $(basename "$deb") unpacks, its tarn runs ($version), lv2info reads its LV2; depends: $(dpkg-deb -f "$deb" Depends)"
