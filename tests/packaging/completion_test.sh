#!/bin/bash
# completion_test.sh COMPLETION QUILLONCTL: the completion offers every command of
# `quillonctl --help`, every option of each command's usage line, files after a file option
# and nothing after an option that takes a text.
set -u
completion=$1
quillonctl=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# shellcheck source=/dev/null
. "$completion"
failures=0

# complete LINE: what completing the last word of LINE offers, one per line, sorted.
complete() {
  read -r -a COMP_WORDS <<<"$1"
  [[ $1 == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _quillonctl 2>/dev/null
  printf '%s\n' "${COMPREPLY[@]}" | sort
}
expect() { # expect LINE WORD...: every WORD is offered
  local line=$1 offered
  shift
  offered=$(complete "$line")
  for word in "$@"; do
    if ! grep -qxF -- "$word" <<<"$offered"; then
      echo "FAIL: '$line' does not offer '$word' (offers: $(echo $offered))"
      failures=$((failures + 1))
    fi
  done
}
expect_nothing() {
  local offered
  offered=$(complete "$1")
  if [ -n "$offered" ]; then
    echo "FAIL: '$1' offers $(echo $offered)"
    failures=$((failures + 1))
  fi
}

help=$(env -i PATH=/usr/bin:/bin "$quillonctl" --help)
commands=$(sed -n '/^Commands:/,/^$/p' <<<"$help" | sed -n 's/^  \([a-z][a-z-]*\).*/\1/p')
[ -n "$commands" ] || { echo "FAIL: no commands in quillonctl --help"; exit 1; }
# shellcheck disable=SC2086
expect "quillonctl " $commands --help
expect "quillonctl upg" upgrade
expect "quillonctl logo-p" logo-package
for command in $commands; do
  usage=$(env -i PATH=/usr/bin:/bin "$quillonctl" "$command" --help | sed -n 's/^Usage: //p')
  # shellcheck disable=SC2046
  expect "quillonctl $command --" $(grep -o -- '--[a-z0-9-]*' <<<"$usage" | sort -u) --help --verbose
done
expect "quillonctl upgrade --pro" --program

touch "$tmp/fleet-report.csv"
mkdir "$tmp/out"
expect "quillonctl demo --retry-failed $tmp/fleet" "$tmp/fleet-report.csv"
expect "quillonctl logo-package --out $tmp/o" "$tmp/out"
expect_nothing "quillonctl upgrade --password "
expect_nothing "quillonctl no-such-command --"

[ "$failures" = 0 ] || { echo "$failures completion checks failed"; exit 1; }
echo "completion: every command and option offered"
