#!/bin/sh
# Start-up and whole-process figures, each beside its peer from alternating runs:
#   quillonctl --help            against a program that links Qt Core alone (goal: at most 1.3x)
#   quillonctl logo-package      against mkfs.cramfs + mkimage + zip on the demo pictures (goal:
#                                at least 3 times faster), both as whole processes
# and the libraries each quillonctl command loads.
# Usage: bench/startup/run.sh [BUILD_DIR] [ROUNDS]   (default: build, 41 rounds)
# Prints table rows "name | ours | peer | ratio": times are medians in ms with the first and
# third quartiles in brackets, then the peak memory of any run; ratio is peer time / ours.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
rounds=${2:-41}
PATH=$PATH:/usr/sbin:/sbin

need() { # need COMMAND PACKAGE: installs the Debian package when the command is missing
  command -v "$1" >/dev/null 2>&1 && return 0
  echo "installing $2 for $1" >&2
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$2" >/dev/null
}
need mkfs.cramfs util-linux-extra
need mkimage u-boot-tools
need zip zip

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target quillonctl bench_alternate bench_core_only >/dev/null
bin=$build/bin
alternate=$build/bench-bin/bench_alternate
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
demo=$root/logo/demo

# row NAME OURS_LINE PEER_LINE: one table row from two bench_alternate lines.
row() {
  printf '%s\n%s\n' "$2" "$3" | awk -F'\t' -v name="$1" '
    { wall[NR] = $2; cell[NR] = sprintf("%.2f [%.2f-%.2f] ms, cpu %.2f ms, %.1f MiB", $2, $3, $4, $5, $6 / 1024) }
    END { printf "%s | %s | %s | %.2f\n", name, cell[1], cell[2], wall[2] / wall[1] }'
}

echo "name | ours | peer | ratio"

lines=$("$alternate" "$rounds" ours -- "$bin/quillonctl" --help -- peer -- "$build/bench-bin/bench_core_only")
row "start-up: quillonctl --help vs Qt Core alone (goal ratio >= 0.77)" \
  "$(echo "$lines" | sed -n 1p)" "$(echo "$lines" | sed -n 2p)"

export QUILLON_PROGRAM_DIR="$work/prog"
lines=$("$alternate" "$rounds" ours -- "$bin/quillonctl" logo-package --boot "$demo/boot.jpg" \
  --close "$demo/shutdown.jpg" --loss "$demo/videoLoss.gif" --blind "$demo/blind.gif" \
  --hardware HI3520D --vendor General --out "$work/out" \
  -- peer -- sh "$root/bench/startup/package_pipeline.sh" "$demo" "$work/pipeline")
row "whole logo package: quillonctl vs mkfs.cramfs+mkimage+zip (goal ratio >= 3)" \
  "$(echo "$lines" | sed -n 1p)" "$(echo "$lines" | sed -n 2p)"

# What each command loads: the shared objects the dynamic loader maps.
loaded() { LD_DEBUG=files "$@" 2>&1 >/dev/null | grep -c 'generating link map'; }
echo "# shared objects loaded: --help $(loaded "$bin/quillonctl" --help)," \
  "logo-package $(loaded "$bin/quillonctl" logo-package --boot "$demo/boot.jpg" --hardware H --vendor V --out "$work/out")," \
  "Qt Core alone $(loaded "$build/bench-bin/bench_core_only")"
