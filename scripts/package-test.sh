#!/bin/bash
# The Debian package on a fresh machine: builds quillon_VERSION_amd64.deb in the build folder,
# installs it with apt into a fresh Debian 12 root (debootstrap minbase, kept as a pristine tar
# in BUILD/package-root/ and unpacked afresh each run; downloaded packages are kept there
# too), then runs `quillonctl demo` as a new ordinary user without a display and checks:
# exit status 1 (the demo LAN fails some devices on purpose), the run report under
# ~/.local/share/Quillon, the folder named by --help, and that no file appeared or changed
# outside that user's home and /tmp. About 4 minutes and 300 MB on 2 cores, plus a few
# minutes for debootstrap the first time.
# Run as root (chroot, mounts). BUILD_DIR names the build folder (default: build/).
set -eu
root_dir=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root_dir/build}
work=$build/package-root
fs=$work/root
[ "$(id -u)" = 0 ] || { echo "package-test: run as root (it uses chroot and mounts)" >&2; exit 2; }
fail() { echo "package-test: FAILED: $*" >&2; exit 1; }

echo "-- the package"
[ -f "$build/CMakeCache.txt" ] || BUILD_DIR=$build "$root_dir/scripts/build.sh"
# cpack's dependency search needs dpkg-shlibdeps and file(1) (scripts/setup.sh test installs them).
cmake --build "$build" --target package_deb >"$build/package-build.log" 2>&1 || {
  tail -n 30 "$build/package-build.log" >&2
  fail "the package could not be built (see above)"
}
deb=$(ls -t "$build"/quillon_*_amd64.deb | head -n1)
echo "$deb"
dpkg-deb -I "$deb" | sed -n 's/^ *\(Depends\|Recommends\):/  &/p'
# Nothing of Debian's libraries is bundled: the only shared objects are our own.
bundled=$(dpkg-deb -c "$deb" | awk '{print $6}' | grep '\.so' |
  grep -v -E '^\./usr/lib/quillon/lib(Vantry|quillonctl-[a-z]+)\.so$' || true)
[ -z "$bundled" ] || fail "shared objects that are not ours: $bundled"
unpacked=$work/contents
rm -rf "$unpacked"; mkdir -p "$unpacked"; dpkg-deb -x "$deb" "$unpacked"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$unpacked"/usr/share/applications/*.desktop || fail "desktop entry"
else
  echo "  (desktop-file-validate not installed: desktop entry not checked)"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net --pedantic "$unpacked"/usr/share/metainfo/*.xml || fail "AppStream metadata"
else
  echo "  (appstreamcli not installed: AppStream metadata not checked)"
fi

mirror() { # the Debian mirror this machine's apt uses
  local m
  m=$(sed -n 's/^URIs: *//p' /etc/apt/sources.list.d/*.sources 2>/dev/null | awk '{print $1}' | head -n1)
  [ -n "$m" ] || m=$(awk '$1=="deb" {print $2; exit}' /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null)
  echo "$m"
}

mounted=()
mnt() { mount "$@"; mounted=("${@: -1}" "${mounted[@]}"); }
cleanup() {
  for m in "${mounted[@]}"; do umount "$m" 2>/dev/null || umount -l "$m" 2>/dev/null || true; done
  mounted=()
}
trap cleanup EXIT
devnodes="null zero full random urandom tty"

mkdir -p "$work"
if [ ! -f "$work/pristine.tar" ]; then
  echo "-- a fresh Debian 12 root (debootstrap minbase, once)"
  command -v debootstrap >/dev/null || apt-get install -y -qq debootstrap >/dev/null
  rm -rf "$work/boot"; mkdir -p "$work/boot/dev"
  for d in $devnodes; do touch "$work/boot/dev/$d"; mnt --bind "/dev/$d" "$work/boot/dev/$d"; done
  debootstrap --variant=minbase bookworm "$work/boot" "$(mirror)" >"$work/debootstrap.log" 2>&1 ||
    { cat "$work/debootstrap.log" >&2; fail "debootstrap"; }
  cleanup
  printf '127.0.0.1\tlocalhost\n::1\t\tlocalhost ip6-localhost ip6-loopback\n' >"$work/boot/etc/hosts"
  tar -C "$work/boot" --exclude='./dev/*' -cf "$work/pristine.tar.part" .
  mv "$work/pristine.tar.part" "$work/pristine.tar"
  rm -rf "$work/boot"
fi

echo "-- installing the package with apt"
rm -rf "$fs"; mkdir -p "$fs"
tar -C "$fs" -xf "$work/pristine.tar"
cp /etc/resolv.conf "$fs/etc/resolv.conf"
rm -f "$fs/etc/apt/sources.list"; cp -r /etc/apt/sources.list.d/. "$fs/etc/apt/sources.list.d/" 2>/dev/null || true
[ -f /etc/apt/sources.list ] && cp /etc/apt/sources.list "$fs/etc/apt/sources.list"
# No service of a dependency starts inside the root.
printf '#!/bin/sh\nexit 101\n' >"$fs/usr/sbin/policy-rc.d"; chmod +x "$fs/usr/sbin/policy-rc.d"
mnt --bind "$fs" "$fs"
mnt -t tmpfs -o mode=755 package-dev "$fs/dev"
for d in $devnodes; do touch "$fs/dev/$d"; mnt --bind "/dev/$d" "$fs/dev/$d"; done
ln -s /proc/self/fd "$fs/dev/fd"
mkdir -p "$fs/dev/shm"; mnt -t tmpfs -o mode=1777 package-shm "$fs/dev/shm"
mnt -t proc proc "$fs/proc"
# Downloaded packages are kept for the next run.
mkdir -p "$work/archives/partial" "$fs/var/cache/apt/archives"
mnt --bind "$work/archives" "$fs/var/cache/apt/archives"
cp "$deb" "$fs/tmp/"
chroot=$(command -v chroot)
in_root() { env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LC_ALL=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$chroot" "$fs" "$@"; }
in_root apt-get update -qq || fail "apt-get update in the root"
in_root apt-get install -y -qq --no-install-recommends "/tmp/$(basename "$deb")" >"$work/apt-install.log" 2>&1 ||
  { tail -n 30 "$work/apt-install.log" >&2; fail "apt install ./$(basename "$deb")"; }
rm -f "$fs/tmp/$(basename "$deb")"
in_root useradd -m -s /bin/bash line

echo "-- quillonctl demo as the ordinary user 'line'"
# Everything outside the user's home and the temporary folders, with size and time.
snapshot() {
  (cd "$fs" && find . -xdev \( -path ./proc -o -path ./dev -o -path ./sys -o -path ./tmp -o -path ./home/line \
    -o -path ./var/cache/apt/archives \) -prune -o -printf '%p %s %T@ %m\n' | sort)
}
snapshot >"$work/before.txt"
as_user() {
  env -i HOME=/home/line USER=line LOGNAME=line PATH=/usr/bin:/bin LC_ALL=C.UTF-8 \
    "$chroot" --userspec=line:line "$fs" "$@"
}
as_user /bin/sh -c 'cd /home/line && quillonctl --help' >"$work/help.txt" || fail "quillonctl --help"
grep -qx 'Program directory in use: /home/line/.local/share/Quillon' "$work/help.txt" ||
  fail "quillonctl --help does not name the user's data folder: $(grep 'in use' "$work/help.txt")"
set +e
as_user /bin/sh -c 'cd /home/line && quillonctl demo' >"$work/demo.txt" 2>&1
rc=$?
set -e
tail -n 12 "$work/demo.txt"
# The demo LAN fails some devices on purpose, and a device command that had a device fail
# exits 1; anything else (0 included) is wrong.
[ "$rc" = 1 ] || fail "quillonctl demo exited with $rc, not 1 (output: $work/demo.txt)"
grep -q "devices upgraded" "$work/demo.txt" || fail "quillonctl demo printed no summary (output: $work/demo.txt)"
data=$fs/home/line/.local/share/Quillon
ls "$data"/reports/demo-*.csv >/dev/null 2>&1 || fail "no run report in ~/.local/share/Quillon/reports"
[ -f "$data/vantry-demo.state.json" ] || fail "the demo LAN's state is not in ~/.local/share/Quillon"
grep -q "$(basename "$(ls "$data"/reports/demo-*.csv)")" "$work/demo.txt" || fail "the output does not name the report"
snapshot >"$work/after.txt"
if ! diff -u "$work/before.txt" "$work/after.txt" >"$work/outside.diff"; then
  cat "$work/outside.diff" >&2
  fail "files appeared or changed outside the user's home and /tmp"
fi
outside_home=$(cd "$fs/home/line" && find . -newer "$work/before.txt" -type f | grep -v '^\./\.local/share/Quillon/' || true)
[ -z "$outside_home" ] || fail "files in the home folder outside ~/.local/share/Quillon: $outside_home"
echo "  report: $(cd "$fs" && ls home/line/.local/share/Quillon/reports/)"
# A failed run leaves the root for a look; a passed one leaves only the pristine tar and the
# downloaded packages.
cleanup
if grep -q " $fs[/ ]" /proc/mounts; then
  echo "  (still mounted below $fs: the root is left in place)"
else
  rm -rf "$fs" "$unpacked"
fi
echo "package-test: passed"
