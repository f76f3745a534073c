#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# AddressSanitizer + UndefinedBehaviorSanitizer: the whole test suite (ctest: unit, interface and
# hosting tests, which load the plug-ins built the same way) in a build of its own (build-asan).
# Any memory error, leak or undefined behaviour aborts the test that hit it.
# Usage: scripts/validation/sanitizers-asan-ubsan.sh
set -uo pipefail
cd "$(dirname "$0")/../.."
source scripts/validation/lib.sh

build_dir=build-asan
ensure_packages g++ xvfb xauth || finish sanitizers-asan-ubsan 1 "packages"
# GCC, whose sanitizer runtimes are shared libraries: the plug-in modules the hosting tests load
# then link against the same runtime as the programs.
# UBSan reports are recoverable in the build so the suppressions for code that is not ours can
# apply; halt_on_error then stops at the first one that is not suppressed.
flags="-fsanitize=address,undefined -fno-omit-frame-pointer -g -O1"
mkdir -p "$build_dir"
CFLAGS="$flags" CXXFLAGS="$flags" LDFLAGS="-fsanitize=address,undefined" \
    build_targets "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ \
        -DTARN_BUILD_BENCHMARKS=OFF -- all >"$build_dir/validation-build.log" 2>&1 \
    || { tail -30 "$build_dir/validation-build.log"; finish sanitizers-asan-ubsan 1 "build failed, see $build_dir/validation-build.log"; }

# The suppressions cover only code that is not Tarn's (JUCE's LV2 host, JUCE's FLAC reader).
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$PWD/scripts/validation/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$PWD/scripts/validation/ubsan.supp"
# TARN_ASAN_EXCLUDE: a ctest regular expression of tests to leave out (none by default).
exclude=${TARN_ASAN_EXCLUDE-}
log="$build_dir/validation-ctest.log"
ctest --test-dir "$build_dir" --output-on-failure --parallel "${TARN_JOBS:-2}" \
    --exclude-regex "^tarn_hosting_tests\$${exclude:+|$exclude}" >"$log" 2>&1
status=$?
if grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:' "$log"; then
    grep -B2 -A30 -E 'ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:' "$log" | head -80
    status=1
fi
summary=$(grep -E '^[0-9]+% tests passed' "$log" | tail -1)
[ $status -eq 0 ] || grep -E '^\s+[0-9]+ - .*\((Failed|Subprocess|Timeout|SEGFAULT)' "$log" | head -20

# The hosting test runs alone, with one second try for a single known fault of JUCE's own LV2
# host: its X11 embedding queues a callback without a guard for its own lifetime, and once in a
# while that callback runs after the host's window is gone (heap-use-after-free inside
# XEmbedComponent, no Tarn code on the stack). Any other report, or a second failure, fails.
hosting_log="$build_dir/validation-ctest-hosting.log"
ctest --test-dir "$build_dir" --output-on-failure -R '^tarn_hosting_tests$' --repeat until-pass:2 >"$hosting_log" 2>&1
hosting=$?
reports=$(grep -cE 'ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:' "$hosting_log")
known=$(grep -A3 -E 'ERROR: AddressSanitizer: heap-use-after-free' "$hosting_log" | grep -c 'XEmbedComponent::Pimpl::handleX11Event')
if [ $hosting -ne 0 ] || [ "$reports" -gt "$known" ]; then
    grep -B2 -A30 -E 'ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:' "$hosting_log" | head -80
    status=1
    summary="$summary; the hosting test FAILED"
elif [ "$known" -gt 0 ]; then
    summary="$summary; the hosting test passed on its second try after JUCE's XEmbedComponent fault"
else
    summary="$summary; the hosting test passed"
fi
echo "$summary"
finish sanitizers-asan-ubsan $status "$summary"
