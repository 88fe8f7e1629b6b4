#!/usr/bin/env bash
# Small checks that keep the tree consistent; counts failures and exits non-zero if any. Run by the test
# command and by the pre-commit hook (scripts/hooks).
set -uo pipefail
cd "$(dirname "$0")/.."
failures=0
fail() {
    echo "lint: $*" >&2
    failures=$((failures + 1))
}

mapfile -t sources < <(git ls-files --cached --others --exclude-standard -- 'src/*.h' 'src/*.cpp' 'tests/*.h' 'tests/*.cpp' 'bench/*.cpp')

# 1. Formatting: clang-format would change nothing.
for f in "${sources[@]}"; do
    [[ -f $f ]] || continue
    if ! clang-format --dry-run --Werror "$f" >/dev/null 2>&1; then
        fail "$f is not formatted (run scripts/format.sh)"
    fi
done

for f in "${sources[@]}"; do
    [[ -f $f ]] || continue
    # 2. Every header guards itself the one way.
    if [[ $f == *.h ]] && ! grep -q '^#pragma once' "$f"; then
        fail "$f: missing #pragma once"
    fi
    # 3. Windows headers only in the Win32 backend, the Windows shell and the Windows-only test code.
    case $f in
    src/platform/win32/* | src/shell/win32/* | tests/contract/backend_win32.cpp | tests/contract/tools/* | tests/*/win32/*) ;;
    *)
        if grep -nE '^\s*#\s*include\s*<(windows|winternl|winreg|shlobj|shellapi|tlhelp32|psapi|bcrypt|winsvc|iphlpapi|powrprof|objbase|combaseapi)\.h>' "$f"; then
            fail "$f: Windows header outside the Win32 code"
        fi
        ;;
    esac
    # 4. Host paths belong to the simulated PC only.
    case $f in
    src/platform/sim/* | src/demo/* | tests/*) ;;
    src/*)
        if grep -n 'std::filesystem' "$f"; then
            fail "$f: std::filesystem outside platform/sim"
        fi
        ;;
    esac
    # 5. No using-directives in headers.
    if [[ $f == *.h ]] && grep -nE '^\s*using namespace ' "$f"; then
        fail "$f: using namespace in a header"
    fi
done

# 6. Layering: every include follows the module table of the CMake files.
if ! python3 scripts/check_layers.py; then
    fail "an include runs against the module table (see above)"
fi

if ((failures)); then
    echo "lint: $failures problem(s)" >&2
    exit 1
fi
echo "lint: ok"
