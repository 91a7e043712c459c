#!/bin/sh
# The README's test command. Installs what is needed, then runs three builds, each from its
# own folder, and fails when anything fails (after a check that the code keeps its layout):
#  1. build/: everything, with warnings in our code as errors; every test.
#  2. build-asan/ (clang): everything under AddressSanitizer and UndefinedBehaviorSanitizer
#     with the fuzz targets; every test, then every fuzz target for QUILLON_FUZZ_SECONDS
#     (default 60) each, two at a time.
#  3. build-tsan/: the tests labelled "tsan", under ThreadSanitizer.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
jobs=$(nproc)
fuzz_seconds=${QUILLON_FUZZ_SECONDS:-60}
stage() { echo "== $* ($(date -u +%H:%M:%S))"; }

stage "layout: every C and C++ file as clang-format writes it"
"$root/scripts/check-format.sh"

stage "build with warnings as errors, every test"
BUILD_DIR="$root/build" "$root/scripts/build.sh" -DQUILLON_WERROR=ON
ctest --test-dir "$root/build" --output-on-failure -j "$jobs" -LE 'tsan-only|fuzz'

stage "AddressSanitizer and UndefinedBehaviorSanitizer, every test"
asan="$root/build-asan"
# Optimised a little and with line tables only: the build and the runs stay quick, and the
# sanitizers' reports still name file and line.
CC=clang CXX=clang++ cmake -S "$root" -B "$asan" -G Ninja -DCMAKE_BUILD_TYPE= \
  -DCMAKE_C_FLAGS="-O1 -gline-tables-only" -DCMAKE_CXX_FLAGS="-O1 -gline-tables-only" \
  -DQUILLON_FUZZ=ON -DQUILLON_FUZZ_SECONDS="$fuzz_seconds" >/dev/null
cmake --build "$asan"
export ASAN_OPTIONS="detect_leaks=1"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir "$asan" --output-on-failure -j "$jobs" -LE 'tsan-only|fuzz'

stage "fuzz targets, ${fuzz_seconds} s each, two at a time"
ctest --test-dir "$asan" --output-on-failure -j 2 -L fuzz

stage "ThreadSanitizer"
# Only the tests labelled "tsan" are built and run in this configuration.
tsan="$root/build-tsan"
cmake -S "$root" -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLON_TSAN=ON >/dev/null
targets=$(ctest --test-dir "$tsan" -N -L tsan | sed -n 's/^ *Test *#[0-9]*: *//p')
if [ -n "$targets" ]; then
  # shellcheck disable=SC2086
  cmake --build "$tsan" --target $targets
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/tests/tsan.supp" \
    ctest --test-dir "$tsan" --output-on-failure -j "$jobs" -L tsan
fi
stage "all checks passed"
