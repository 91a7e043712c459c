#!/bin/sh
# Installs what is needed, builds Quillon and starts it on the simulated device LAN.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
BUILD_DIR="$root/build" "$root/scripts/build.sh"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "quillon needs a display (X11 or Wayland); without one, use $root/build/bin/quillonctl --help" >&2
  exit 1
fi
exec "$root/build/bin/quillon"
