#!/bin/sh
# Every visible text of the sources has its Simplified Chinese translation in the .ts file:
# lupdate a copy of the file and fail on any text that is new or unfinished.
set -eu
root=$1
lupdate=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cp "$root/i18n/tarnwick_zh.ts" "$tmp/check.ts"
cd "$root"
"$lupdate" -silent -no-obsolete -locations none -extensions cpp,h,ui -I . \
  app ui device upgrade oemid logo platform run -ts "$tmp/check.ts"
missing=$(grep -c 'type="unfinished"' "$tmp/check.ts" || true)
if [ "$missing" -ne 0 ]; then
  echo "texts without a translation: $missing"
  python3 - "$tmp/check.ts" <<'PY'
import sys, xml.etree.ElementTree as ET
for ctx in ET.parse(sys.argv[1]).getroot().iter("context"):
    for m in ctx.iter("message"):
        t = m.find("translation")
        if t is not None and t.get("type") == "unfinished":
            print(f"  {ctx.findtext('name')}: {m.findtext('source')!r}")
PY
  exit 1
fi
echo "all texts translated"
