#!/bin/sh
# Logo benchmarks, measured side by side in one run (best of several runs each):
#   1. cramfs writer (quillonctl mkcramfs) against util-linux mkfs.cramfs on a ~20 MB folder;
#   2. our GIF decoder against giflib on a large animated GIF;
#   3. a whole logo package (quillonctl logo-package) against mkfs.cramfs + mkimage + zip.
# Usage: bench/logo/run.sh [BUILD_DIR]   (default build-logo; the targets are built first)
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build-logo}
cmake --build "$build" --target quillonctl logo_bench >/dev/null
bin=$build/bin
bench=$build/bench-bin
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
PATH=$PATH:/usr/sbin:/sbin

now() { date +%s.%N; }
# best TIMES CMD...: the shortest wall time of TIMES runs, in seconds.
best() {
  n=$1; shift
  b=""
  i=0
  while [ "$i" -lt "$n" ]; do
    t0=$(now); "$@" >/dev/null 2>&1; t1=$(now)
    b=$(echo "$t0 $t1 $b" | awk '{d=$2-$1; if ($3=="" || d<$3) print d; else print $3}')
    i=$((i + 1))
  done
  echo "$b"
}
ratio() { echo "$1 $2" | awk '{printf "%.2f", $1/$2}'; }

echo "== cramfs writer: ~20 MB of mixed files"
"$bench/logo_bench" tree "$work/tree"
ours=$(best 3 "$bin/quillonctl" mkcramfs "$work/tree" "$work/ours.cramfs")
theirs=$(best 3 mkfs.cramfs "$work/tree" "$work/theirs.cramfs")
echo "mkcramfs: ours ${ours}s, mkfs.cramfs ${theirs}s, mkfs.cramfs/ours $(ratio "$theirs" "$ours") (aim: above 1)"

echo "== GIF decoder: large animated GIF"
"$bench/logo_bench" gif "$work/big.gif"
"$bench/logo_bench" decode "$work/big.gif" 5
echo "(aim: giflib/ours at least 1)"

echo "== whole logo package: demo pictures"
demo=$root/logo/demo
export QUILLON_PROGRAM_DIR="$work/prog"
package() {
  "$bin/quillonctl" logo-package --boot "$demo/boot.jpg" --close "$demo/shutdown.jpg" \
    --loss "$demo/videoLoss.gif" --blind "$demo/blind.gif" --hardware HI3520D --vendor General \
    --out "$work/out"
}
# The same work as a shell pipeline: copy the tree, mkfs.cramfs, mkimage, zip.
pipeline() {
  rm -rf "$work/p" && mkdir -p "$work/p/Logo/Colse" "$work/p/Logo/VideoLoss" "$work/p/Logo/VideoBlank" "$work/p/Image"
  cp "$demo/boot.jpg" "$work/p/Logo/h264dvr.jpg"
  cp "$demo/shutdown.jpg" "$work/p/Logo/Colse/close.jpg"
  cp "$demo/videoLoss.gif" "$work/p/Logo/VideoLoss/videoLoss.gif"
  cp "$demo/blind.gif" "$work/p/Logo/VideoBlank/blind.gif"
  printf '{}\n' > "$work/p/Image/InstallDesc"
  mkfs.cramfs "$work/p/Logo" "$work/p/logo-x.cramfs"
  mkimage -A arm -O linux -T kernel -C gzip -a 0x349E0000 -e 0x34A00000 -n Linux \
    -d "$work/p/logo-x.cramfs" "$work/p/Image/logo-x.cramfs.img"
  rm -f "$work/p/pkg.bin" && zip -q -j "$work/p/pkg.bin" "$work/p/Image/InstallDesc" "$work/p/Image/logo-x.cramfs.img"
}
theirs=$(best 10 pipeline)
# In one process, as the logo tab builds it (the pipeline checks no pictures, so neither does this).
inproc=$("$bench/logo_bench" package "$demo" "$work/inproc" 10)
echo "logo package: ours ${inproc}s, pipeline ${theirs}s, pipeline/ours $(ratio "$theirs" "$inproc") (aim: at least 3)"
# quillonctl end to end also starts a process and checks the four pictures first.
ctl=$(best 10 package)
echo "logo package through quillonctl (start-up and picture check included): ${ctl}s, pipeline/quillonctl $(ratio "$theirs" "$ctl")"
