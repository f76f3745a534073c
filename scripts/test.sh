#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sets up, builds everything and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build
scripts/check-docs.sh
cmake --build build --parallel 2
ctest --test-dir build --output-on-failure --parallel 2
scripts/package.sh build
scripts/validation/all.sh
