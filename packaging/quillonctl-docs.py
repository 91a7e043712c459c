#!/usr/bin/env python3
"""Writes quillonctl's manual page and its bash completion from the binary's own help texts.

Usage: quillonctl-docs.py QUILLONCTL VERSION MAN_OUT COMPLETION_OUT

`quillonctl --help` lists the commands (usage line, then the summary indented further), the
options of every command, the environment and the exit codes; every command's options come
from its usage line. Both outputs therefore follow the command table without a second list.
"""
import os
import re
import subprocess
import sys

# Placeholders whose values are files or folders on the command line.
FILE_VALUES = {"FILE", "REPORT", "FS_IMAGE", "OUT_FILE"}
DIR_VALUES = {"DIR", "SRC_DIR"}


def run_help(binary):
    env = {"PATH": "/usr/bin:/bin", "LC_ALL": "C.UTF-8"}
    # The program directory line names a folder of the build machine; it is left out.
    text = subprocess.run([binary, "--help"], check=True, capture_output=True, text=True, env=env).stdout
    return [line for line in text.splitlines() if not line.startswith("Program directory in use:")]


def sections(lines):
    """Splits the help into its intro and the sections headed "Name:"."""
    result = {"": []}
    current = ""
    for line in lines:
        if line and not line.startswith(" ") and line.endswith(":"):
            current = line[:-1]
            result[current] = []
        else:
            result[current].append(line)
    return result


def commands(section):
    found = []
    for line in section:
        if line.startswith("      "):
            found[-1]["summary"] = line.strip()
        elif line.startswith("  "):
            usage = line.strip()
            found.append({"name": usage.split()[0], "usage": usage, "summary": ""})
    return found


def options(usage):
    """The command's options in usage order, each with its value placeholder (None: a flag)."""
    tokens = usage.split()
    result = []
    for i, raw in enumerate(tokens):
        name = raw.lstrip("[(")
        if not name.startswith("--"):
            continue
        value = None
        nxt = tokens[i + 1] if i + 1 < len(tokens) else ""
        if not name.endswith(("]", ")")) and nxt and not nxt.startswith(("-", "[", "(", "|")):
            value = nxt.strip('[]()"')
        name = name.rstrip("])")
        if name not in [n for n, _ in result]:
            result.append((name, value))
    return result


def roff(text):
    text = text.replace("\\", "\\e").replace("-", "\\-")
    return "\\&" + text if text.startswith((".", "'")) else text


def manual(version, intro, parts, cmds):
    out = [
        '.TH QUILLONCTL 1 "" "quillonctl %s" "User Commands"' % version,
        ".SH NAME",
        "quillonctl \\- drive Quillon's device, upgrade, OEMID and logo work from scripts",
        ".SH SYNOPSIS",
        ".B quillonctl",
        ".I command",
        "[\\fIoptions\\fR]",
        ".SH DESCRIPTION",
    ]
    out += [roff(line) for line in intro if line and not line.startswith("Usage:")]
    out += [".SH COMMANDS"]
    for c in cmds:
        out += [".TP", ".B " + roff(c["usage"]), roff(c["summary"])]
    for title, heading in (("Options of every command", "OPTIONS"), ("Environment", "ENVIRONMENT")):
        out += [".SH " + heading]
        entries = []
        for line in parts.get(title, []):
            if not line.strip():
                continue
            if re.match(r"^  \S", line):
                name, _, text = line.strip().partition("  ")
                entries.append([name, text.strip()])
            elif entries:
                entries[-1][1] += " " + line.strip()
        for name, text in entries:
            out += [".TP", ".B " + roff(name), roff(text)]
    out += [".SH EXIT STATUS"]
    for line in parts.get("Exit codes", []):
        if line.strip():
            code, _, text = line.strip().partition("  ")
            out += [".TP", ".B " + code, roff(text.strip())]
    out += [
        ".SH FILES",
        "The program directory holds Config.ini, license.db, oemidupload/, reports/ and Temp/.",
        "It is the folder of the binary when that folder is writable (a portable copy), else",
        "\\fI$XDG_DATA_HOME/Quillon\\fR or \\fI~/.local/share/Quillon\\fR;",
        "\\fBquillonctl \\-\\-help\\fR names the folder in use.",
        "Translations, the skin, the sample programs and the demo pictures are read from beside",
        "the binary or from \\fI/usr/share/quillon\\fR.",
        ".SH SEE ALSO",
        "\\fBquillon\\fR(1)",
        "",
    ]
    return "\n".join(out)


def completion(cmds):
    names = " ".join(c["name"] for c in cmds)
    cases = []
    for c in cmds:
        opts = options(c["usage"])
        words = " ".join([n for n, _ in opts] + ["--help", "--verbose"])
        files = " ".join(n for n, v in opts if v in FILE_VALUES)
        dirs = " ".join(n for n, v in opts if v in DIR_VALUES)
        valued = " ".join(n for n, v in opts if v and v not in FILE_VALUES | DIR_VALUES)
        cases.append('        %s) opts="%s" files="%s" dirs="%s" valued="%s" ;;' % (c["name"], words, files, dirs, valued))
    return """# bash completion for quillonctl, made from its help texts when it was built.
_quillonctl()
{
    local cur prev
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD-1]}
    if [ "$COMP_CWORD" -eq 1 ]; then
        COMPREPLY=($(compgen -W "%s --help" -- "$cur"))
        return
    fi
    local opts="" files="" dirs="" valued=""
    case ${COMP_WORDS[1]} in
%s
        *) return ;;
    esac
    case " $files " in *" $prev "*) COMPREPLY=($(compgen -f -- "$cur")); compopt -o filenames 2>/dev/null; return ;; esac
    case " $dirs " in *" $prev "*) COMPREPLY=($(compgen -d -- "$cur")); compopt -o filenames 2>/dev/null; return ;; esac
    case " $valued " in *" $prev "*) return ;; esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$opts" -- "$cur"))
    else
        COMPREPLY=($(compgen -f -- "$cur"))
        compopt -o filenames 2>/dev/null
    fi
}
complete -F _quillonctl quillonctl
""" % (names, "\n".join(cases))


def main():
    binary, version, man_out, completion_out = sys.argv[1:5]
    parts = sections(run_help(binary))
    cmds = commands(parts.get("Commands", []))
    if not cmds:
        sys.exit("quillonctl-docs: no commands in the help of " + binary)
    with open(man_out, "w", encoding="utf-8") as f:
        f.write(manual(version, parts[""], parts, cmds))
    with open(completion_out, "w", encoding="utf-8") as f:
        f.write(completion(cmds))


if __name__ == "__main__":
    main()
