#!/bin/sh
# Start-up and whole-process figures, each beside its peer from alternating runs:
#   quillonctl --help            against a program that links Qt Core alone (goal: at most 1.3
#                                times its time)
#   quillonctl logo-package      against mkfs.cramfs + mkimage + zip on the demo pictures, both
#                                as whole processes started directly (goal: at least 3 times
#                                faster), and the same with full-size pictures: a boot logo of
#                                about 100 KB, GIFs of about 70 KB and 20 KB (logo_bench makes
#                                them, the same bytes every time)
# and the libraries each quillonctl command loads.
# Usage: bench/startup/run.sh [BUILD_DIR] [ROUNDS]   (default: build, 41 rounds)
# Prints table rows "name | ours | peer | ratio": wall times as "median (first-third quartile)"
# in ms, the median CPU time (user + system, children included), the peak resident memory of
# any run in MiB (the kernel's figure that /usr/bin/time -v shows), and ratio = ours / peer
# (below 1: ours is faster or smaller). Comment lines start with "#".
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
[ -e /usr/include/gif_lib.h ] || need giflib-config libgif-dev

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target quillonctl bench_alternate bench_core_only logo_bench >/dev/null
bin=$build/bin
alternate=$build/bench-bin/bench_alternate
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
demo=$root/logo/demo

# rows NAME OURS_LINE PEER_LINE: the time, CPU and memory rows from two bench_alternate lines.
rows() {
  printf '%s\n%s\n' "$2" "$3" | awk -F'\t' -v name="$1" '
    { w[NR] = $2; q1[NR] = $3; q3[NR] = $4; c[NR] = $5; m[NR] = $6 / 1024 }
    END {
      printf "%s, wall ms | %.2f (%.2f-%.2f) | %.2f (%.2f-%.2f) | %.2f\n", name, w[1], q1[1], q3[1], w[2], q1[2], q3[2], w[1] / w[2]
      printf "%s, cpu ms | %.2f | %.2f | %.2f\n", name, c[1], c[2], c[1] / c[2]
      printf "%s, peak memory MiB | %.1f | %.1f | %.2f\n", name, m[1], m[2], m[1] / m[2]
    }'
}

echo "name | ours | peer | ratio"

lines=$("$alternate" "$rounds" ours -- "$bin/quillonctl" --help -- peer -- "$build/bench-bin/bench_core_only")
rows "quillonctl --help vs a Qt-Core-only program (goal: wall ratio <= 1.3)" \
  "$(echo "$lines" | sed -n 1p)" "$(echo "$lines" | sed -n 2p)"

export QUILLON_PROGRAM_DIR="$work/prog"
mkdir -p "$QUILLON_PROGRAM_DIR"
lines=$("$alternate" "$rounds" ours -- "$bin/quillonctl" logo-package --boot "$demo/boot.jpg" \
  --close "$demo/shutdown.jpg" --loss "$demo/videoLoss.gif" --blind "$demo/blind.gif" \
  --hardware HI3520D --vendor General --out "$work/out" \
  -- peer -- sh "$root/bench/startup/package_pipeline.sh" "$demo" "$work/pipeline")
rows "whole logo package, quillonctl vs mkfs.cramfs + mkimage + zip as processes (goal: wall ratio <= 0.33)" \
  "$(echo "$lines" | sed -n 1p)" "$(echo "$lines" | sed -n 2p)"

# Full-size pictures; the image (about 200 KB) needs a logo area larger than the default.
full=$work/full
"$build/bench-bin/logo_bench" pictures "$full" | sed 's/^/# full-size pictures: /'
cp "$demo/shutdown.jpg" "$full/shutdown.jpg"
lines=$("$alternate" "$rounds" ours -- "$bin/quillonctl" logo-package --boot "$full/boot.jpg" \
  --close "$full/shutdown.jpg" --loss "$full/videoLoss.gif" --blind "$full/blind.gif" \
  --hardware HI3520D --vendor General --area 0x34000000:0x34100000 --out "$work/out" \
  -- peer -- sh "$root/bench/startup/package_pipeline.sh" "$full" "$work/pipeline")
rows "whole logo package, full-size pictures, quillonctl vs mkfs.cramfs + mkimage + zip as processes (goal: wall ratio <= 0.33)" \
  "$(echo "$lines" | sed -n 1p)" "$(echo "$lines" | sed -n 2p)"

# What each command loads: the shared objects the dynamic loader maps.
loaded() { LD_DEBUG=files "$@" 2>&1 >/dev/null | grep -c 'generating link map'; }
echo "# shared objects loaded: --help $(loaded "$bin/quillonctl" --help)," \
  "logo-package $(loaded "$bin/quillonctl" logo-package --boot "$demo/boot.jpg" --hardware H --vendor V --out "$work/out")," \
  "Qt Core alone $(loaded "$build/bench-bin/bench_core_only")"
