#!/bin/sh
# The README's test command: every check, stage by stage, each in a build folder of its own.
#   scripts/test.sh               every stage below, in order
#   scripts/test.sh STAGE...      only these (QUILLON_STAGES="STAGE ..." does the same)
# Stages:
#   setup      installs the Debian packages of the tests (scripts/setup.sh test)
#   format     every C and C++ file as clang-format writes it
#   build      build/: everything, warnings in our code as errors; every test, as a fresh
#              machine's user runs them (no HOME, no program directory), and nothing may be
#              written outside the tests' temporary folders (scripts/check-isolation.sh)
#   alone      build/: the quick tests once more, each alone (ctest -R '^NAME$')
#   package    build/: the Debian package installed into a fresh Debian 12 root, where an
#              ordinary user runs quillonctl demo (scripts/package-test.sh; root only)
#   asan       build-asan/ (clang): every test under AddressSanitizer and
#              UndefinedBehaviorSanitizer
#   fuzz       build-asan/: every fuzz target for QUILLON_FUZZ_SECONDS (default 60) each,
#              two at a time
#   tsan       build-tsan/: the tests labelled "tsan", under ThreadSanitizer
# Each stage prints how long it took, and the end the total; a failure names its stage and
# stops the run. One test of a built tree: ctest --test-dir build -R NAME --output-on-failure.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
all="setup format build alone package asan fuzz tsan"
stages=${*:-${QUILLON_STAGES:-$all}}
for s in $stages; do
  case " $all " in *" $s "*) ;; *) echo "test.sh: no stage \"$s\" (stages: $all)" >&2; exit 2 ;; esac
done
jobs=$(nproc)
fuzz_seconds=${QUILLON_FUZZ_SECONDS:-60}
# A test that took longer than this in the build stage is not run alone again.
alone_seconds=${QUILLON_ALONE_SECONDS:-20}
asan="$root/build-asan"
tsan="$root/build-tsan"

stage_setup() { "$root/scripts/setup.sh" test; }

stage_format() { "$root/scripts/check-format.sh"; }

stage_build() {
  BUILD_DIR="$root/build" "$root/scripts/build.sh" -DQUILLON_WERROR=ON
  "$root/scripts/check-isolation.sh" suite "$root/build" --output-on-failure -j "$jobs" -LE 'tsan-only|fuzz'
}

stage_alone() {
  BUILD_DIR="$root/build" "$root/scripts/build.sh" -DQUILLON_WERROR=ON
  "$root/scripts/check-isolation.sh" each "$root/build" "$alone_seconds"
}

stage_package() { BUILD_DIR="$root/build" "$root/scripts/package-test.sh"; }

# Configures and builds build-asan/; the sanitizers' options for what runs after it.
configure_asan() {
  # Optimised a little and with line tables only: the build and the runs stay quick, and the
  # sanitizers' reports still name file and line.
  CC=clang CXX=clang++ cmake -S "$root" -B "$asan" -G Ninja -DCMAKE_BUILD_TYPE= \
    -DCMAKE_C_FLAGS="-O1 -gline-tables-only" -DCMAKE_CXX_FLAGS="-O1 -gline-tables-only" \
    -DQUILLON_FUZZ=ON -DQUILLON_FUZZ_SECONDS="$fuzz_seconds" >/dev/null
  cmake --build "$asan"
  export ASAN_OPTIONS="detect_leaks=1"
  export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
}

stage_asan() {
  configure_asan
  ctest --test-dir "$asan" --output-on-failure -j "$jobs" -LE 'tsan-only|fuzz'
}

stage_fuzz() {
  configure_asan
  ctest --test-dir "$asan" --output-on-failure -j 2 -L fuzz
}

stage_tsan() {
  # Only the tests labelled "tsan" are built and run in this configuration.
  cmake -S "$root" -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLON_TSAN=ON >/dev/null
  targets=$(ctest --test-dir "$tsan" -N -L tsan | sed -n 's/^ *Test *#[0-9]*: *//p')
  [ -n "$targets" ] || return 0
  # shellcheck disable=SC2086
  cmake --build "$tsan" --target $targets
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/tests/tsan.supp" \
    ctest --test-dir "$tsan" --output-on-failure -j "$jobs" -L tsan
}

duration() { printf '%d min %02d s' $(($1 / 60)) $(($1 % 60)); }

begin=$(date +%s)
for s in $stages; do
  echo "== $s: started $(date -u +%H:%M:%S) UTC"
  start=$(date +%s)
  # A subshell of its own, so that set -e stops the stage at its first failing command.
  set +e
  (
    set -e
    "stage_$s"
  )
  rc=$?
  set -e
  took=$(($(date +%s) - start))
  if [ "$rc" -ne 0 ]; then
    echo "== FAILED: stage $s (exit code $rc) after $(duration "$took"); run it alone with: scripts/test.sh $s"
    echo "== total $(duration $(($(date +%s) - begin)))"
    exit 1
  fi
  echo "== $s: passed in $(duration "$took")"
done
echo "== all stages passed ($stages) in $(duration $(($(date +%s) - begin)))"
