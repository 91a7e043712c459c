#!/bin/sh
# Every benchmark figure in one table: each figure of ours beside its peer's (or its goal),
# measured by the subsystem scripts below in this one invocation, their runs taking turns.
#   bench/logo/run.sh      cramfs writer, U-Boot header, GIF and JPEG decoders, logo package
#   bench/oemid/run.sh     factory-record upload against openssl s_time -new, nginx on loopback;
#                          record appends at 100,000 lines against a fresh file's
#   bench/startup/run.sh   quillonctl start-up, the whole logo package as processes and the
#                          floor of its bytes (start-up, level-9 blocks, the zip member)
#   bench/upgrade/run.sh   the window's event-loop latency during upgrade and logo runs, and
#                          the first and last device's end with a transfer cap against none,
#                          line mode's appearance-to-verified time (window against core, taking
#                          turns) and the window's latency
#   bench/device/run.sh    a site of 4,096 devices: the window's latency while the search fills
#                          the table and its memory, quillonctl search, an upgrade over one
#                          link without spacing against the link's floor
# Each script builds its targets and installs the Debian packages it needs when missing. Cells
# hold medians with their spread in brackets; each script's header says its ratio (a goal in a
# row's name says which side of it is good). Notes from the scripts follow the table.
# Benchmarks print figures only: they are no tests and never run in CI. Run on an idle machine.
# Usage: bench/run.sh [BUILD_DIR] [SCRIPT...]   (default build, every script above)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
[ $# -gt 0 ] && shift
scripts=${*:-logo oemid startup upgrade device}

command -v cmake >/dev/null || { echo "bench: cmake missing; run scripts/setup.sh first" >&2; exit 1; }
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "# $(nproc) cores, load average at start: $(cut -d' ' -f1-3 /proc/loadavg)" >"$work/notes"
for name in $scripts; do
  script=$root/bench/$name/run.sh
  if [ ! -x "$script" ]; then
    echo "# $name: no bench/$name/run.sh" >>"$work/notes"
    continue
  fi
  echo "bench: $name ..." >&2
  rc=0
  "$script" "$build" >"$work/$name.out" 2>"$work/$name.err" || rc=$?
  if [ "$rc" -ne 0 ]; then
    echo "# $name: failed (exit code $rc); its last messages:" >>"$work/notes"
    tail -n 5 "$work/$name.err" | sed 's/^/#   /' >>"$work/notes"
  fi
  # Table rows have four cells; the scripts' own header rows are dropped.
  awk -F' [|] ' -v s="$name" 'NF == 4 && $1 != "name" && !/^#/ { print s " | " $0 }' "$work/$name.out" >>"$work/rows"
  grep '^#' "$work/$name.out" | sed "s/^# */# $name: /" >>"$work/notes" || true
done

# One table, columns padded to their widest cell.
{ echo "bench | name | ours | peer | ratio"; cat "$work/rows" 2>/dev/null || true; } | awk -F' [|] ' '
  { n = NR; for (i = 1; i <= NF; i++) { cell[n, i] = $i; if (length($i) > w[i]) w[i] = length($i) } cols[n] = NF }
  END {
    for (r = 1; r <= n; r++) {
      line = ""
      for (i = 1; i <= cols[r]; i++) line = line (i > 1 ? " | " : "") sprintf(i < cols[r] ? "%-" w[i] "s" : "%s", cell[r, i])
      print line
      if (r == 1) { rule = ""; for (i = 1; i <= cols[1]; i++) rule = rule (i > 1 ? "-+-" : "") sprintf("%" w[i] "s", "") ; gsub(/ /, "-", rule); print rule }
    }
  }'
echo
cat "$work/notes"
