#!/bin/sh
# A site of DEVICES simulated devices (default 4096, a full table):
# - the whole window (offscreen) while the upgrade tab's search fills its table: the GUI
#   thread's event-loop latency (how late a 10 ms timer fires; 99th percentile and maximum,
#   medians over the rounds) and the window's resident memory with the full table;
# - `quillonctl search` of the same devices answering at once, taking turns with the search of
#   an empty LAN (median of RUNS rounds);
# - the devices upgraded over one shared link with no worker spacing and a cap of 64
#   transfers, beside the link's own floor (all bytes / link rate).
# Prints table rows
#     name | ours | peer | ratio
# where the peer column holds the goal or the floor, and ratio = ours / peer (below 1: met;
# for the run against its floor the goal is a ratio of at most 1.05). The events that held the
# GUI thread longest and each round follow as comment lines ("#").
# Usage: bench/device/run.sh [BUILD_DIR [DEVICES [RUNS]]]   (default build, 4096, 5)
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
devices=${2:-4096}
runs=${3:-5}

. "$root/bench/support/bench.sh"
bench_setup "$build" bench_search_fill bench_site_upgrade bench_alternate quillonctl

echo "name | ours | peer | ratio"
run_bench fill bench_search_fill "$devices" "$runs"
awk -v n="$devices" '
  /^fill latency p99/ { p99 = $4 }
  /^fill latency max/ { max = $4 }
  /^window resident/ { mb = $3 }
  END {
    printf "search and table fill, %d devices in the window: event-loop latency p99 ms | %.2f | 16 | %.2f\n", n, p99, p99 / 16
    printf "search and table fill, %d devices in the window: event-loop latency max ms | %.2f | 50 | %.2f\n", n, max, max / 50
    printf "the window with %d rows: resident MB | %.1f | 200 | %.2f\n", n, mb, mb / 200
  }' "$work/fill"
grep '^#' "$work/fill" || true

# quillonctl search: the same number of devices, answering at once.
awk -v n="$devices" 'BEGIN {
  printf "{\"searchDelayMs\": 0, \"devices\": ["
  for (i = 0; i < n; i++)
    printf "%s{\"ip\": \"10.3.%d.%d\", \"mac\": \"02:00:00:03:%02x:%02x\", \"hardware\": \"HW-A\", \"behaviour\": {\"bytesPerSecond\": 0, \"flashSeconds\": 0, \"rebootSeconds\": 0}}", (i ? ", " : ""), int(i / 250), i % 250 + 1, int(i / 256), i % 256
  print "]}"
}' >"$work/fleet.json"
printf '{"searchDelayMs": 0, "devices": []}\n' >"$work/empty.json"
mkdir -p "$work/home"
# The search of the site and of an empty LAN (the command's start-up and the SDK's, its floor)
# take turns; each has its median wall time and its CPU time (on a loaded machine the two
# part: the CPU time is what the command itself costs).
lines=$("$bench/bench_alternate" "$runs" site -- env VANTRY_FLEET="$work/fleet.json" VANTRY_STATE=- \
  QUILLON_PROGRAM_DIR="$work/home" HOME="$work/home" "$build/bin/quillonctl" search \
  -- empty -- env VANTRY_FLEET="$work/empty.json" VANTRY_STATE=- QUILLON_PROGRAM_DIR="$work/home" \
  HOME="$work/home" "$build/bin/quillonctl" search) || { echo "# quillonctl search failed" >&2; exit 1; }
VANTRY_FLEET=$work/fleet.json VANTRY_STATE=- QUILLON_PROGRAM_DIR=$work/home HOME=$work/home \
  "$build/bin/quillonctl" search >"$work/search.out"
listed=$(grep -c 'HW-A' "$work/search.out" || true)
printf '%s\n' "$lines" | awk -F'\t' -v n="$devices" -v listed="$listed" '
  { w[$1] = $2; q1[$1] = $3; q3[$1] = $4; c[$1] = $5 }
  END {
    printf "quillonctl search, %d zero-delay devices: wall s | %.2f | 1 | %.2f\n", n, w["site"] / 1000, w["site"] / 1000
    printf "# quillonctl search: %d devices listed with their hardware; wall %.0f (%.0f-%.0f) ms, CPU (user + system) %.0f ms; an empty LAN: wall %.0f ms, CPU %.0f ms\n", listed, w["site"], q1["site"], q3["site"], c["site"], w["empty"], c["empty"]
  }'

run_bench site bench_site_upgrade "$devices"
awk -v n="$devices" '
  /^run time/ { span = $3; floor = $6 }
  END { printf "upgrade of %d devices over one link, spacing 0, cap 64 (goal ratio <= 1.05): s | %.2f | %.2f | %.3f\n", n, span, floor, span / floor }' "$work/site"
grep '^#' "$work/site" || true
