#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The cases that need a display, under a virtual one: the hosting tests' editor cases, and the
# interface tests that need a real window (`*OnADisplay*`: menu choices by mouse; `WeftOnScreen*`:
# a window hidden around an editor, as a host does). ctest runs them under xvfb-run when it was
# installed at configure time; on a clean machine it is not, and they skip there, so they run
# again here.
# Usage: scripts/validation/hosting-editor.sh     (build in ${TARN_BUILD_DIR:-build})
set -uo pipefail
cd "$(dirname "$0")/../.."
source scripts/validation/lib.sh

build_dir=${TARN_BUILD_DIR:-build}
ensure_packages xvfb xauth || finish hosting-editor 1 "packages"
cmake --build "$build_dir" --parallel "${TARN_JOBS:-2}" --target tarn_hosting_tests tarn_ui_tests >/dev/null || finish hosting-editor 1 "build"
xvfb-run -a "$build_dir/tests/hosting/tarn_hosting_tests" --gtest_filter='*Editor*' 2>&1 | grep -E '^\[  (PASSED|FAILED|SKIPPED)|Failure'
status=${PIPESTATUS[0]}
xvfb-run -a "$build_dir/tests/tarn_ui_tests" --gtest_filter='*OnADisplay*:WeftOnScreen*' 2>&1 | grep -E '^\[  (PASSED|FAILED|SKIPPED)|Failure'
[ "${PIPESTATUS[0]}" -eq 0 ] || status=1
finish hosting-editor "$status"
