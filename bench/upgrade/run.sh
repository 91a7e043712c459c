#!/bin/sh
# The window during a run: the GUI thread's event-loop latency (how late a 10 ms timer fires)
# while the upgrade tab upgrades 256 simulated devices at the specified worker spacing, and
# while the logo tab's Modify run upgrades 128, both offscreen. Prints table rows
#     name | ours | peer | ratio
# where the peer column holds the goal (99th percentile below 20 ms, maximum below 50 ms) and
# ratio = ours / goal (below 1: met). The events that held the GUI thread longest follow as
# comment lines ("#"), so a missed goal shows its cause.
# Usage: bench/upgrade/run.sh [BUILD_DIR [DEVICES [SPACING_MS]]]   (default build, 256, 1000)
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
devices=${2:-256}
spacing=${3:-1000}

cmake --build "$build" --target bench_upgrade_tab bench_logo_modify >/dev/null
bench=$build/bench-bin
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen

# rows NAME LABEL FILE: the p99 and max rows (median alongside) from "LABEL latency ..." lines.
rows() {
  awk -v name="$1" -v label="$2" '
    index($0, label " latency median") == 1 { median = $(NF - 1) }
    index($0, label " latency p99") == 1 { p99 = $(NF - 1) }
    index($0, label " latency max") == 1 { for (i = 1; i <= NF; i++) if ($i == "max") max = $(i + 1) }
    END {
      printf "%s, event-loop latency median ms | %.2f | - | -\n", name, median
      printf "%s, event-loop latency p99 ms | %.2f | 20 | %.2f\n", name, p99, p99 / 20
      printf "%s, event-loop latency max ms | %.2f | 50 | %.2f\n", name, max, max / 50
    }' "$3"
}

echo "name | ours | peer | ratio"
"$bench/bench_upgrade_tab" "$devices" "$spacing" >"$work/upgrade" 2>"$work/upgrade.err" || {
  echo "# bench_upgrade_tab failed:" >&2; tail -n 20 "$work/upgrade.err" >&2; cat "$work/upgrade" >&2; exit 1; }
rows "upgrade tab, $devices devices $spacing ms apart" "event-loop" "$work/upgrade"
grep '^#' "$work/upgrade" || true

"$bench/bench_logo_modify" 128 >"$work/logo" 2>"$work/logo.err" || {
  echo "# bench_logo_modify failed:" >&2; tail -n 20 "$work/logo.err" >&2; cat "$work/logo" >&2; exit 1; }
rows "logo tab Modify, 128 devices" "Modify: event-loop" "$work/logo"
grep '^#' "$work/logo" || true
