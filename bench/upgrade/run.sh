#!/bin/sh
# The window during a run: the GUI thread's event-loop latency (how late a 10 ms timer fires)
# while the upgrade tab upgrades 256 simulated devices at the specified worker spacing, and
# while the logo tab's Modify run upgrades 128, both offscreen. Prints table rows
#     name | ours | peer | ratio
# where the peer column holds the goal (99th percentile below 20 ms, maximum below 50 ms) and
# ratio = ours / goal (below 1: met). The events that held the GUI thread longest follow as
# comment lines ("#"), so a missed goal shows its cause.
# Then the transfer cap: CAP_DEVICES devices upgraded over one shared simulated link with at
# most 4, 8 and 16 transfers at once, each beside the same run without a cap (the peer
# column): when the first and the last device ended, ratio = capped / uncapped (the first end
# should fall well below 1, the last end stay near 1). The most transfers seen at once and any
# failed devices follow as comment lines.
# Then line mode: LINE_DEVICES devices appearing over 30 s, done by the upgrade tab's line mode
# with the check after the reboot, in LINE_ROUNDS rounds taking turns with the core's line mode
# without the window (the peer): a device's appearance to its verified end (medians over the
# rounds of each round's median and max; ratio = window / core), and the window's event-loop
# latency rows as above (medians over its rounds). The simulated work alone and each round
# follow as comment lines.
# Usage: bench/upgrade/run.sh [BUILD_DIR [DEVICES [SPACING_MS [CAP_DEVICES [LINE_DEVICES [LINE_ROUNDS]]]]]]
#        (default build, 256, 1000, 64, 64, 3)
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
devices=${2:-256}
spacing=${3:-1000}
cap_devices=${4:-64}
line_devices=${5:-64}
line_rounds=${6:-3}

. "$root/bench/support/bench.sh"
bench_setup "$build" bench_upgrade_tab bench_logo_modify bench_transfer_cap bench_line_mode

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
run_bench upgrade bench_upgrade_tab "$devices" "$spacing"
rows "upgrade tab, $devices devices $spacing ms apart" "event-loop" "$work/upgrade"
grep '^#' "$work/upgrade" || true

run_bench logo bench_logo_modify 128
rows "logo tab Modify, 128 devices" "Modify: event-loop" "$work/logo"
grep '^#' "$work/logo" || true

# bench_transfer_cap prints one line per cap: cap, first end (s), last end (s), most at once, failed.
run_bench cap bench_transfer_cap "$cap_devices"
awk -v n="$cap_devices" '
  NR == 1 { setup = $0; next }
  $1 == "none" { first0 = $2; last0 = $3; peak0 = $4; failed0 = $5; next }
  $1 ~ /^[0-9]+$/ { caps[++k] = $1; first[k] = $2; last[k] = $3; peak[k] = $4; failed[k] = $5 }
  END {
    for (i = 1; i <= k; i++) {
      printf "transfer cap %s vs none, %d devices: first end s | %.1f | %.1f | %.2f\n", caps[i], n, first[i], first0, (first0 > 0 ? first[i] / first0 : 0)
      printf "transfer cap %s vs none, %d devices: last end s | %.1f | %.1f | %.2f\n", caps[i], n, last[i], last0, (last0 > 0 ? last[i] / last0 : 0)
    }
    print "# transfer cap: " setup
    printf "# transfer cap: most transfers at once: none %s", peak0
    for (i = 1; i <= k; i++) printf ", cap %s %s", caps[i], peak[i]
    print ""
    if (failed0 > 0) print "# transfer cap: " failed0 " devices failed without a cap"
    for (i = 1; i <= k; i++) if (failed[i] > 0) print "# transfer cap: " failed[i] " devices failed with cap " caps[i]
  }' "$work/cap"

run_bench line bench_line_mode "$line_devices" 30 "$line_rounds"
# Lines "appearance to verified median  W s (core line mode C s)": the window's, then its peer's.
awk -v n="$line_devices" '
  index($0, "simulated work per device") == 1 { work = $5 }
  index($0, "appearance to verified median") == 1 { median = $5; coreMedian = $(NF - 1) }
  index($0, "appearance to verified max") == 1 { max = $5; coreMax = $(NF - 1) }
  END {
    printf "line mode window vs core, %d devices over 30 s: appearance to verified median s | %.2f | %.2f | %.2f\n", n, median, coreMedian, (coreMedian > 0 ? median / coreMedian : 0)
    printf "line mode window vs core, %d devices over 30 s: appearance to verified max s | %.2f | %.2f | %.2f\n", n, max, coreMax, (coreMax > 0 ? max / coreMax : 0)
    printf "# line mode: simulated work per device %.2f s (transfer, flash, reboot)\n", work
  }' "$work/line"
rows "line mode, $line_devices devices over 30 s" "line mode: event-loop" "$work/line"
grep '^#' "$work/line" || true
