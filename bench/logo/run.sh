#!/bin/sh
# Logo benchmarks: each figure of ours beside its peer's, from runs that take turns in this one
# invocation. Prints table rows
#     name | ours | peer | ratio
# in the start-up benchmark's form: wall times as "median (first-third quartile)" in ms, the
# median CPU time (user + system, which still compares the work when the machine is loaded),
# the median of the runs' peak resident memory in MiB (/usr/bin/time), and ratio = ours / peer
# (below 1: ours is faster or smaller). Comment lines start with "#".
#   1. cramfs writer (quillonctl mkcramfs) against mkfs.cramfs at zlib level 9 on the large
#      folder (500 files, about 19 MB), and the two images compared byte for byte; then the
#      writer in process against its floor: zlib level 9 on the same blocks on every core,
#      without reading or writing a file;
#   2. U-Boot header (quillonctl mkimage) against mkimage on a 30 MB payload, compared too;
#   3. GIF decoder against giflib, in one process: a large single frame and a long animation;
#   4. the picture check's JPEG decode (no pixels kept) against a decode to pixels.
# The whole logo package is measured by bench/startup/run.sh.
# Usage: bench/logo/run.sh [BUILD_DIR [RUNS]]   (default build, 9 runs; targets are built first)
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
runs=${2:-9}
PATH=$PATH:/usr/sbin:/sbin

# The peers and the measuring tools, installed when missing (Debian packages).
missing=""
command -v mkfs.cramfs >/dev/null || missing="$missing util-linux-extra"
command -v mkimage >/dev/null || missing="$missing u-boot-tools"
[ -x /usr/bin/time ] || missing="$missing time"
[ -e /usr/include/gif_lib.h ] || missing="$missing libgif-dev"
if [ -n "$missing" ]; then
  echo "# installing$missing" >&2
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo=sudo
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends $missing >&2
  # A build configured without giflib finds it now.
  if [ -f "$build/CMakeCache.txt" ]; then cmake "$build" >/dev/null; fi
fi

[ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target quillonctl logo_bench logo_bench_zlib_best >/dev/null
bin=$build/bin
bench=$build/bench-bin
shim=$bench/liblogo_bench_zlib_best.so
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# sample FILE CMD...: runs CMD once, appends "wall_us peak_kib cpu_s" to FILE.
sample() {
  file=$1; shift
  t0=$(date +%s%N)
  /usr/bin/time -f '%M %U %S' -o "$work/rss" "$@" >/dev/null 2>"$work/stderr" || {
    echo "# failed: $*" >&2; cat "$work/stderr" >&2; exit 1; }
  t1=$(date +%s%N)
  echo "$(( (t1 - t0) / 1000 )) $(tail -n 1 "$work/rss" | awk '{ print $1, $2 + $3 }')" >> "$file"
}

# compare NAME OURS_FN PEER_FN: RUNS turns of each (the first of a pair alternates), then a
# time row and a memory row. The functions run one command each through sample.
compare() {
  name=$1; ours_fn=$2; peer_fn=$3
  rm -f "$work/ours" "$work/peer"
  i=0
  while [ "$i" -lt "$runs" ]; do
    if [ $((i % 2)) -eq 0 ]; then $ours_fn "$work/ours"; $peer_fn "$work/peer"
    else $peer_fn "$work/peer"; $ours_fn "$work/ours"; fi
    i=$((i + 1))
  done
  stats() { # FILE COLUMN: median, first and third quartile
    cut -d' ' -f"$2" "$1" | sort -n | awk '
      function at(q,  i) { i = 1 + q * (NR - 1); return v[int(i)] + (i - int(i)) * (v[int(i) + 1] - v[int(i)]) }
      { v[NR] = $1 } END { print at(0.5), at(0.25), at(0.75) }'
  }
  set -- $(stats "$work/ours" 1) $(stats "$work/peer" 1)
  awk -v n="$name" -v a="$1" -v al="$2" -v ah="$3" -v b="$4" -v bl="$5" -v bh="$6" 'BEGIN {
    printf "%s, wall ms | %.1f (%.1f-%.1f) | %.1f (%.1f-%.1f) | %.2f\n", n, a/1000, al/1000, ah/1000, b/1000, bl/1000, bh/1000, a/b }'
  set -- $(stats "$work/ours" 3) $(stats "$work/peer" 3)
  awk -v n="$name" -v a="$1" -v b="$4" 'BEGIN {
    printf "%s, cpu ms | %.0f | %.0f | %.2f\n", n, a*1000, b*1000, (b > 0 ? a/b : 0) }'
  set -- $(stats "$work/ours" 2) $(stats "$work/peer" 2)
  awk -v n="$name" -v a="$1" -v b="$4" 'BEGIN {
    printf "%s, peak memory MiB | %.1f | %.1f | %.2f\n", n, a/1024, b/1024, a/b }'
}

# identical NAME OURS PEER: a row with both sizes, saying whether the bytes agree.
identical() {
  same=no; cmp -s "$2" "$3" && same=yes
  a=$(wc -c < "$2"); b=$(wc -c < "$3")
  echo "$1, bytes (goal: identical; identical: $same) | $a | $b | $(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.2f", a/b }')"
}

echo "name | ours | peer | ratio"

# 1. cramfs writer. Every permission 0777, as the writer forces them, so the bytes can agree.
"$bench/logo_bench" tree "$work/tree" | sed 's/^/# large folder: /'
chmod -R a+rwx "$work/tree"; chmod 755 "$work/tree"
ours_cramfs() { sample "$1" "$bin/quillonctl" mkcramfs "$work/tree" "$work/ours.cramfs"; }
peer_cramfs() { sample "$1" env LD_PRELOAD="$shim" mkfs.cramfs "$work/tree" "$work/peer.cramfs"; }
compare "cramfs writer vs mkfs.cramfs level 9, large folder (goal: wall ratio <= 0.40, memory ratio <= 2)" \
  ours_cramfs peer_cramfs
identical "cramfs image vs mkfs.cramfs level 9" "$work/ours.cramfs" "$work/peer.cramfs"
"$bench/logo_bench" cramfs-floor "$work/tree" "$runs"

# 2. U-Boot header on a payload near the largest an image may be.
head -c 30000000 /dev/urandom > "$work/payload"
stamp=$(stat -c %Y "$work/payload")
ours_header() { sample "$1" "$bin/quillonctl" mkimage "$work/payload" "$work/ours.img" --load 0x349E0000 --entry 0x34A00000; }
peer_header() {
  sample "$1" env SOURCE_DATE_EPOCH="$stamp" mkimage -A arm -O linux -T kernel -C gzip -a 0x349E0000 -e 0x34A00000 \
    -n Linux -d "$work/payload" "$work/peer.img"
}
compare "U-Boot header vs mkimage, 30 MB payload (goal: wall ratio <= 1, memory ratio <= 1)" ours_header peer_header
identical "U-Boot header image vs mkimage" "$work/ours.img" "$work/peer.img"

# 3. GIF decoder against giflib (in one process, the decoders taking turns).
"$bench/logo_bench" gif "$work/single.gif" 4000 3000 1 | sed 's/^/# single frame: /'
"$bench/logo_bench" decode-gif "$work/single.gif" "$runs" "4000x3000 single frame"
"$bench/logo_bench" gif "$work/animation.gif" 320 240 150 | sed 's/^/# animation: /'
"$bench/logo_bench" decode-gif "$work/animation.gif" "$runs" "320x240, 150 frames"

# 4. The check's JPEG decode, on the two demo JPEGs (800x480).
demo=$root/logo/demo
"$bench/logo_bench" decode-jpeg "$demo/boot.jpg" "$runs" "demo boot logo"
"$bench/logo_bench" decode-jpeg "$demo/shutdown.jpg" "$runs" "demo shutdown logo"
