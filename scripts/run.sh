#!/bin/sh
# Installs what is needed, builds the program (not the tests and benchmarks) and starts it on
# the simulated device LAN. Without a display it runs the main job headless instead:
# quillonctl demo upgrades the demo LAN and leaves a run report.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"
"$root/scripts/setup.sh" run
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} >/dev/null
cmake --build "$build" --target quillon quillonctl quillon_upgrade_samples quillon_translations quillon_skin \
  quillon_logo_demo
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display (X11 or Wayland): running the main job headless, quillonctl demo."
  exec "$build/bin/quillonctl" demo
fi
exec "$build/bin/quillon"
