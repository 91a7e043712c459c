#!/bin/sh
# Brings i18n/tarnwick_zh.ts up to date with every translatable text in the sources.
# Serialised with a lock, since several people may update it at once.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
LUPDATE=${LUPDATE:-/usr/lib/qt6/bin/lupdate}
exec 9>/tmp/quillon-ts.lock
flock 9
cd "$root"
"$LUPDATE" -silent -no-obsolete -locations none -extensions cpp,h,ui -I . \
  app config ui device upgrade oemid logo platform run -ts i18n/tarnwick_zh.ts
