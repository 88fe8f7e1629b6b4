#!/usr/bin/env bash
# Formats the C++ sources in place with the project's clang-format (14). With no arguments: every file
# that git knows or that is new; with arguments: those files.
set -euo pipefail
cd "$(dirname "$0")/.."
if (($#)); then
    files=("$@")
else
    mapfile -t files < <(git ls-files --cached --others --exclude-standard -- 'src/*.h' 'src/*.cpp' 'tests/*.h' 'tests/*.cpp' 'bench/*.cpp')
fi
((${#files[@]})) && clang-format -i "${files[@]}"
