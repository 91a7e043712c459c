#!/bin/sh
# Runs tests of a built tree as a fresh machine would see them, and fails when a test writes
# anywhere but its own temporary folder.
#   scripts/check-isolation.sh suite BUILD_DIR [CTEST_ARGUMENT...]
#       the tests (ctest with the arguments) in one run
#   scripts/check-isolation.sh each BUILD_DIR [MAX_SECONDS]
#       every test alone (ctest -R '^NAME$'), one after the other; with MAX_SECONDS, only
#       those that took at most that long in the last run of the tree (ctest's cost data)
# The tests run without HOME (Qt then writes its per-user files at the root, where the check
# sees them), with QUILLON_PROGRAM_DIR empty and without the XDG_* folders, and with TMPDIR
# a fresh folder. Afterwards no path may have appeared outside /proc, /sys, /dev, /run, /tmp,
# /var/tmp, /var/log, apt's and dpkg's folders, ccache's folder and the test run's Testing/
# folder; no file of the repository (tracked by git) nor of the build tree may have changed; and
# nothing may be left in TMPDIR. Files that existed before and lie elsewhere may change: a CI
# runner appends to its own log meanwhile, and tests write new files, not old ones.
# QUILLON_ISOLATION_IGNORE (paths separated by spaces) adds folders others write to meanwhile,
# on a shared machine. The other working trees of this repository are left out for that reason
# too.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
mode=${1:-}
build=${2:-}
[ -n "$build" ] && [ -d "$build" ] || {
  echo "usage: scripts/check-isolation.sh suite|each BUILD_DIR [...]" >&2
  exit 2
}
shift 2
build=$(cd "$build" && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The folders left out of the search, as find's -path tests.
# The repository's own objects are left out too: a clone made with hard links shares them with
# the repository it came from, whose changes touch them while the tests run.
ignored="/proc /sys /dev /run /tmp /var/tmp /var/log /var/cache /var/lib/apt /var/lib/dpkg $build/Testing $root/.git $work"
ccache_dir=$(ccache -k cache_dir 2>/dev/null || true)
[ -n "$ccache_dir" ] && ignored="$ignored $ccache_dir"
for tree in $(git -C "$root" worktree list --porcelain 2>/dev/null | sed -n 's/^worktree //p'); do
  [ "$tree" = "$root" ] || ignored="$ignored $tree"
done
ignored="$ignored ${QUILLON_ISOLATION_IGNORE:-}"

# Lists every path outside the left-out folders, sorted, into the file named.
list_paths() {
  prune=""
  for p in $ignored; do prune="$prune -path $p -o"; done
  # shellcheck disable=SC2086
  find / -xdev \( $prune -false \) -prune -o -print 2>/dev/null | LC_ALL=C sort >"$1" || true
}

# Starts the watch: the paths that exist now, and a stamp to tell changed files by.
begin_watch() {
  rm -rf "$work/tmp" && mkdir "$work/tmp"
  list_paths "$work/before"
  touch "$work/stamp"
}

# Runs ctest with the arguments in the environment of a fresh machine's user, its temporary
# folder emptied first; fails when the tests fail or leave something in it.
isolated_ctest() {
  rm -rf "$work/tmp" && mkdir "$work/tmp"
  env -u HOME -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME -u XDG_STATE_HOME -u XDG_RUNTIME_DIR \
    QUILLON_PROGRAM_DIR= TMPDIR="$work/tmp" ctest --test-dir "$build" "$@" || return 1
  # Qt makes its runtime folder there (runtime-USER) when XDG_RUNTIME_DIR is unset.
  left=$(find "$work/tmp" -mindepth 1 -maxdepth 1 ! -name 'runtime-*')
  if [ -n "$left" ]; then
    echo "check-isolation: left in the temporary folder by: ctest $*"
    echo "$left" | sed 's/^/  /' | head -n 20
    return 1
  fi
}

# Fails when a path appeared outside the left-out folders, or when a file of the repository or
# of the build tree changed. Two searches of the whole file system, so it runs once per watch.
end_watch() {
  list_paths "$work/after"
  LC_ALL=C comm -13 "$work/before" "$work/after" >"$work/new"
  # Tracked files of the repository and files of the build tree, written meanwhile.
  git -C "$root" ls-files -z 2>/dev/null \
    | (cd "$root" && xargs -0r sh -c 'find "$@" -newer "$0" -print 2>/dev/null' "$work/stamp") \
    | sed "s|^|$root/|" >>"$work/new" || true
  find "$build" \( -path "$build/Testing" -prune -o -false \) -o -newer "$work/stamp" -print >>"$work/new" 2>/dev/null || true
  if [ -s "$work/new" ]; then
    echo "check-isolation: written outside the tests' temporary folders:"
    LC_ALL=C sort -u "$work/new" | sed 's/^/  /' | head -n 50
    return 1
  fi
}

case "$mode" in
  suite)
    begin_watch
    rc=0
    isolated_ctest "$@" || rc=1
    end_watch || rc=1
    exit "$rc"
    ;;
  each)
    limit=${1:-}
    costs="$build/Testing/Temporary/CTestCostData.txt"
    names=$(ctest --test-dir "$build" -N -LE 'tsan-only|fuzz' | sed -n 's/^ *Test *#[0-9]*: *//p')
    failed=""
    count=0
    begin_watch
    for name in $names; do
      if [ -n "$limit" ] && [ -f "$costs" ]; then
        # "NAME RUNS SECONDS" per test; a test without a figure is run.
        seconds=$(awk -v n="$name" '$1 == n { print $3 }' "$costs")
        if [ -n "$seconds" ] && awk -v s="$seconds" -v l="$limit" 'BEGIN { exit !(s > l) }'; then
          continue
        fi
      fi
      count=$((count + 1))
      isolated_ctest --output-on-failure -R "^$name\$" >"$work/out" 2>&1 || {
        cat "$work/out"
        failed="$failed $name"
      }
    done
    echo "check-isolation: $count tests run alone${limit:+ (those that took at most $limit s)}"
    rc=0
    end_watch || rc=1
    if [ -n "$failed" ]; then
      echo "check-isolation: failed when run alone:$failed"
      rc=1
    fi
    exit "$rc"
    ;;
  *)
    echo "usage: scripts/check-isolation.sh suite|each BUILD_DIR [...]" >&2
    exit 2
    ;;
esac
