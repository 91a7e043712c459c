#!/bin/sh
# Start-up and whole-process figures, each beside its peer from alternating runs:
#   quillonctl --help            against a program that links Qt Core alone (goal: at most 1.3
#                                times its time)
#   quillonctl logo-package      against mkfs.cramfs + mkimage + zip on the demo pictures, both
#                                as whole processes started directly (goal: at least 3 times
#                                faster), and the same with full-size pictures: a boot logo of
#                                about 100 KB, GIFs of about 70 KB and 20 KB (logo_bench makes
#                                them, the same bytes every time)
#   the floor of that package      bench_package_floor: start-up at the Qt-Core floor, level-9
#                                blocks on every core and the zip member's one deflate at
#                                zlib's default level, the work the package's bytes pin; shown
#                                against the pipeline (the best ratio any writer of these bytes
#                                can reach) and ours against it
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
cmake --build "$build" --target quillonctl bench_alternate bench_core_only bench_package_floor logo_bench >/dev/null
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
floor=$build/bench-bin/bench_package_floor
# package LABEL PICTURE_DIR [OPTION...]: ours, the floor and the pipeline taking turns.
package() {
  label=$1 dir=$2
  shift 2
  lines=$("$alternate" "$rounds" ours -- "$bin/quillonctl" logo-package --boot "$dir/boot.jpg" \
    --close "$dir/shutdown.jpg" --loss "$dir/videoLoss.gif" --blind "$dir/blind.gif" \
    --hardware HI3520D --vendor General "$@" --out "$work/out" \
    -- floor -- "$floor" "$dir/boot.jpg" "$dir/shutdown.jpg" "$dir/videoLoss.gif" "$dir/blind.gif" \
    -- peer -- sh "$root/bench/startup/package_pipeline.sh" "$dir" "$work/pipeline")
  ours=$(echo "$lines" | sed -n 1p) least=$(echo "$lines" | sed -n 2p) peer=$(echo "$lines" | sed -n 3p)
  rows "whole logo package$label, quillonctl vs mkfs.cramfs + mkimage + zip as processes (goal: wall ratio <= 0.33)" \
    "$ours" "$peer"
  rows "whole logo package$label, its floor vs mkfs.cramfs + mkimage + zip (the best ratio of any writer of the same bytes)" \
    "$least" "$peer"
  rows "whole logo package$label, quillonctl vs its floor" "$ours" "$least"
}

package "" "$demo"

# Full-size pictures; the image (about 200 KB) needs a logo area larger than the default.
full=$work/full
"$build/bench-bin/logo_bench" pictures "$full" | sed 's/^/# full-size pictures: /'
cp "$demo/shutdown.jpg" "$full/shutdown.jpg"
package ", full-size pictures" "$full" --area 0x34000000:0x34100000

# What each command loads: the shared objects the dynamic loader maps.
loaded() { LD_DEBUG=files "$@" 2>&1 >/dev/null | grep -c 'generating link map'; }
echo "# shared objects loaded: --help $(loaded "$bin/quillonctl" --help)," \
  "logo-package $(loaded "$bin/quillonctl" logo-package --boot "$demo/boot.jpg" --hardware H --vendor V --out "$work/out")," \
  "Qt Core alone $(loaded "$build/bench-bin/bench_core_only")"
