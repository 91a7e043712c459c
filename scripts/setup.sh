#!/bin/sh
# Installs the Debian 12 packages Quillon needs, and nothing that runs as a service.
#   scripts/setup.sh run    what building and running the program needs (scripts/run.sh)
#   scripts/setup.sh test   that, plus the compilers, checkers and peer tools of the tests
#                           (scripts/test.sh; the default)
#   further arguments       more packages (the benchmarks' peers)
# Idempotent and non-interactive; run as root (or through sudo). A package that brings a
# service (nginx: the tests start their own on loopback) is installed without starting it,
# and is left masked and disabled, so that it neither runs now nor starts at the next boot.
set -eu

RUN_PACKAGES="
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools
  qt6-translations-l10n libgl-dev fonts-dejavu-core fonts-wqy-microhei
  libjsoncpp-dev zlib1g-dev libzzip-dev libminizip-dev libjpeg62-turbo-dev libssl-dev
  libsqlcipher-dev
"
TEST_PACKAGES="
  git python3 ccache clang clang-format libclang-rt-14-dev libgif-dev
  sqlcipher squashfs-tools util-linux-extra u-boot-tools unzip nginx-light openssl
  debootstrap desktop-file-utils appstream dpkg-dev file
"
# Services the packages above bring (package:unit), masked before they are installed.
SERVICES="nginx-light:nginx.service"

set_name=${1:-test}
[ $# -gt 0 ] && shift
case "$set_name" in
  run) PACKAGES="$RUN_PACKAGES $*" ;;
  test) PACKAGES="$RUN_PACKAGES $TEST_PACKAGES $*" ;;
  *) echo "usage: scripts/setup.sh [run|test] [PACKAGE...]" >&2; exit 2 ;;
esac

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

missing=""
for p in $PACKAGES; do
  installed "$p" || missing="$missing $p"
done
if [ -z "$missing" ]; then
  echo "setup: all packages present ($set_name)"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q

# Nothing starts while the packages install (invoke-rc.d and deb-systemd-invoke ask this).
if [ ! -e /usr/sbin/policy-rc.d ]; then
  printf '#!/bin/sh\nexit 101\n' | $SUDO tee /usr/sbin/policy-rc.d >/dev/null
  $SUDO chmod +x /usr/sbin/policy-rc.d
  trap '$SUDO rm -f /usr/sbin/policy-rc.d' EXIT
fi
# A service this machine does not have yet is masked first (what `systemctl mask` does, which
# also works in a chroot without systemd): it cannot start, not even at the next boot.
for s in $SERVICES; do
  case " $missing " in *" ${s%%:*} "*) ;; *) continue ;; esac
  unit=/etc/systemd/system/${s#*:}
  if [ ! -e "/lib/systemd/system/${s#*:}" ] && [ ! -e "$unit" ] && [ ! -L "$unit" ]; then
    $SUDO mkdir -p /etc/systemd/system
    $SUDO ln -s /dev/null "$unit"
  fi
done

before=$(dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' | awk '$1 == "ii" {print $2}')
# shellcheck disable=SC2086
$SUDO apt-get install -y -q --no-install-recommends $missing
after=$(dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' | awk '$1 == "ii" {print $2}')

# Whatever services the new packages (dependencies included) enabled for the next boot are
# disabled: their systemd units lose their links in /etc/systemd/system/*.wants and are masked,
# their init scripts of the same name get stop links only. A service that was here before is
# left as it was.
new=$(printf '%s\n' "$after" | grep -vxF "$(printf '%s\n' "$before")" || true)
for p in $new; do
  for f in $(dpkg -L "$p" 2>/dev/null | grep -E '^(/usr)?/lib/systemd/system/[^/]+\.(service|socket|timer|path)$' || true); do
    u=$(basename "$f")
    case "$u" in *@.*) continue ;; esac # templates have no instance of their own
    $SUDO deb-systemd-helper disable "$u" >/dev/null 2>&1 || true
    for link in /etc/systemd/system/*.wants/"$u"; do
      if [ -L "$link" ]; then $SUDO rm -f "$link"; fi
    done
    [ -e "/etc/systemd/system/$u" ] || [ -L "/etc/systemd/system/$u" ] || $SUDO ln -s /dev/null "/etc/systemd/system/$u"
    if [ -x "/etc/init.d/${u%.*}" ]; then $SUDO update-rc.d "${u%.*}" disable >/dev/null 2>&1 || true; fi
    echo "setup: $u (from $p) is masked and disabled; 'systemctl unmask $u' lets it run again"
  done
done
