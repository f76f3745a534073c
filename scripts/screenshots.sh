#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Draws the README's screenshot: the LIVE view of the plug-in's window after the built-in demo
# programme (a synthetic signal, no recording), rendered headless by `tarn snapshot` (no display).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build
cmake --build build --parallel 2 --target tarn
build/tools/tarn/tarn snapshot --view live --out docs/live-view.png
echo "docs/live-view.png"
