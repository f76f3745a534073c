#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Every validation check that fits in CI, one after the other, each with a time limit; prints a
# table of results and durations and fails if any check failed. Runs after scripts/test.sh, whose
# Release build in ${TARN_BUILD_DIR:-build} it reuses; the sanitizer and fuzz builds have their
# own folders. Budget: about 35 minutes on two cores from a clean clone (see README, Validation).
# Usage: scripts/validation/all.sh
set -uo pipefail
cd "$(dirname "$0")/../.."
source scripts/validation/lib.sh

export TARN_BUILD_DIR=${TARN_BUILD_DIR:-build}
results=()
failed=0

check() {
    local name=$1 limit=$2
    shift 2
    echo "=== $name (limit ${limit} s)"
    local start=$SECONDS
    timeout --kill-after=30 "$limit" "$@"
    local code=$?
    local took=$((SECONDS - start))
    [ $code -eq 124 ] && echo "$name: FAIL (over its limit of $limit s)"
    # 77: the check's tool or material is not on this machine; the check said so and skipped.
    if [ $code -eq 0 ]; then results+=("PASS  ${took}s  $name");
    elif [ $code -eq 77 ]; then results+=("SKIP  ${took}s  $name");
    else results+=("FAIL  ${took}s  $name"); failed=1; fi
}

check "hosting: editors while audio runs, menus by mouse" 300 scripts/validation/hosting-editor.sh
check "lv2_validate" 300 scripts/validation/lv2-validate.sh
check "pluginval, strictness 10" 600 scripts/validation/pluginval.sh
# JACK's dummy driver on a busy 2-core machine sometimes drops the whole recording (jack-record's
# ring buffer overflows and nothing is fed), most often at 96 kHz: CI checks 44.1 and 48 kHz and
# tries once more after such a failure. A plug-in that changed the audio fails both tries.
check "jalv pass-through" 900 bash -c 'scripts/validation/jalv-passthrough.sh 44100 48000 || { echo "jalv: trying once more"; scripts/validation/jalv-passthrough.sh 44100 48000; }'
# Ardour 7.3's own export hangs now and then before rendering; the check starts such an export
# once more (see the script). About 30 s; each restart adds 30 s.
check "Ardour session (LV2, VST3)" 300 scripts/validation/ardour-session.sh
check "standalone under Xvfb" 300 scripts/validation/standalone-smoke.sh
# Ends within about 70 s by itself whatever Audacity does (its own time limits); about 7 s.
check "Audacity imports the labels" 180 scripts/validation/audacity-labels.sh
check "ThreadSanitizer" 1200 scripts/validation/sanitizer-tsan.sh
# The AddressSanitizer and JUCE 8 builds (JUCE twice over each: the plug-ins and the hosting test)
# and the fuzzers' clang build are the long part of a run from a clean clone.
# TARN_VALIDATION_QUICK=1 leaves them out of a local run; CI always runs them.
if [ "${TARN_VALIDATION_QUICK:-0}" = 1 ]; then
    results+=("SKIP  JUCE 8, AddressSanitizer + UBSan, fuzzing: TARN_VALIDATION_QUICK=1")
else
    check "JUCE 8: build, tests, readings and pictures" 3000 scripts/validation/juce8.sh
    check "AddressSanitizer + UBSan" 2700 scripts/validation/sanitizers-asan-ubsan.sh
    check "fuzzing" 1800 scripts/validation/fuzz.sh "${TARN_FUZZ_SECONDS:-60}"
fi
if [ "${TARN_VALIDATION_SOAK:-0}" = 1 ]; then
    check "soak 3 h" 1800 scripts/validation/soak.sh 3
else
    results+=("SKIP  soak 3 h: run by hand (TARN_VALIDATION_SOAK=1), about 2 minutes and 2 GB of disk")
fi

echo "=== validation summary"
printf '%s\n' "${results[@]}"
finish validation $failed "$SECONDS s in all"
