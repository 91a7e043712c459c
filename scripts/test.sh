#!/bin/sh
# Installs what is needed, builds everything and runs every test; then builds the threaded
# tests again under ThreadSanitizer and runs them. Exits non-zero when any test fails.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
jobs=$(nproc)

BUILD_DIR="$root/build" "$root/scripts/build.sh"
cd "$root/build"
ctest --output-on-failure -j "$jobs" -LE tsan-only

# ThreadSanitizer: only the tests labelled "tsan" are built and run in this configuration.
tsan="$root/build-tsan"
cmake -S "$root" -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLON_TSAN=ON >/dev/null
targets=$(ctest --test-dir "$tsan" -N -L tsan | sed -n 's/^ *Test *#[0-9]*: *//p')
if [ -n "$targets" ]; then
  # shellcheck disable=SC2086
  cmake --build "$tsan" --target $targets
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/tests/tsan.supp" \
    ctest --test-dir "$tsan" --output-on-failure -j "$jobs" -L tsan
fi
