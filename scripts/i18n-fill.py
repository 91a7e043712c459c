#!/usr/bin/env python3
"""Fills Simplified Chinese translations into i18n/tarnwick_zh.ts.

Usage: i18n-fill.py FILE.tsv   (lines: context<TAB>source<TAB>translation; \\n and \\t escapes)
       i18n-fill.py --missing  (lists the texts still without a translation, in the same form)
Run scripts/i18n-update.sh first so that every text of the sources is in the file.
"""
import fcntl
import os
import subprocess
import sys
import xml.etree.ElementTree as ET
from pathlib import Path

LUPDATE = os.environ.get("LUPDATE", "/usr/lib/qt6/bin/lupdate")
TS = Path(__file__).resolve().parent.parent / "i18n" / "tarnwick_zh.ts"


def unescape(s):
    return s.replace("\\n", "\n").replace("\\t", "\t").replace("\\\\", "\\")


def escape(s):
    return s.replace("\\", "\\\\").replace("\n", "\\n").replace("\t", "\\t")


def main():
    with open("/tmp/quillon-ts.lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        tree = ET.parse(TS)
        root = tree.getroot()
        if len(sys.argv) > 1 and sys.argv[1] == "--missing":
            for ctx in root.iter("context"):
                name = ctx.findtext("name")
                for msg in ctx.iter("message"):
                    tr = msg.find("translation")
                    if tr is None or tr.get("type") in ("unfinished", "vanished", "obsolete") or not (tr.text or ""):
                        print(f"{name}\t{escape(msg.findtext('source'))}\t")
            return 0
        wanted = {}
        for line in Path(sys.argv[1]).read_text(encoding="utf-8").splitlines():
            if not line.strip():
                continue
            parts = line.split("\t")
            if len(parts) != 3:
                print(f"skipped (needs 3 fields): {line}", file=sys.stderr)
                continue
            wanted[(parts[0], unescape(parts[1]))] = unescape(parts[2])
        done = set()
        for ctx in root.iter("context"):
            name = ctx.findtext("name")
            for msg in ctx.iter("message"):
                key = (name, msg.findtext("source"))
                if key in wanted and wanted[key]:
                    tr = msg.find("translation")
                    if tr is None:
                        tr = ET.SubElement(msg, "translation")
                    tr.text = wanted[key]
                    tr.attrib.pop("type", None)
                    done.add(key)
        for key in wanted.keys() - done:
            print(f"not in the .ts file (run scripts/i18n-update.sh?): {key[0]}: {key[1]}", file=sys.stderr)
        tree.write(TS, encoding="utf-8", xml_declaration=True)
        # Let lupdate write the file back in its own layout, so fills never show as churn.
        subprocess.run([LUPDATE, "-silent", "-no-obsolete", "-locations", "none", "-extensions", "cpp,h,ui", "-I", ".",
                        "app", "config", "ui", "device", "upgrade", "oemid", "logo", "platform", "run", "-ts", str(TS)],
                       cwd=TS.parent.parent, check=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
