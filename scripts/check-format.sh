#!/bin/sh
# Fails when a C or C++ file of ours differs from what clang-format makes of it with the
# committed .clang-format. The layout is that of Debian 12's clang-format (version 14).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
git ls-files '*.c' '*.cpp' '*.h' '*.cpp.in' | xargs clang-format --dry-run --Werror
