#!/bin/sh
# Installs every Debian 12 package that building, running and testing Quillon need.
# Idempotent and non-interactive; run as root (or through sudo).
set -eu

PACKAGES="
  build-essential cmake ninja-build pkg-config git python3
  qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools
  qt6-translations-l10n libgl-dev fonts-dejavu-core fonts-wqy-microhei
  libjsoncpp-dev zlib1g-dev libzzip-dev libminizip-dev libjpeg62-turbo-dev libssl-dev
  libsqlcipher-dev sqlcipher squashfs-tools
  util-linux-extra u-boot-tools unzip nginx-light openssl libgif-dev
  clang clang-format libclang-rt-14-dev ccache
"

missing=""
for p in $PACKAGES; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done

if [ -z "$missing" ]; then
  echo "setup: all packages present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
# nginx must not start a server of its own on port 80: the tests start their own on loopback.
if [ ! -e /usr/sbin/policy-rc.d ]; then
  printf '#!/bin/sh\nexit 101\n' | $SUDO tee /usr/sbin/policy-rc.d >/dev/null
  $SUDO chmod +x /usr/sbin/policy-rc.d
  trap '$SUDO rm -f /usr/sbin/policy-rc.d' EXIT
fi
# shellcheck disable=SC2086
$SUDO apt-get install -y -q --no-install-recommends $missing
