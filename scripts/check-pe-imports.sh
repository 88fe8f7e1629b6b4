#!/usr/bin/env bash
# Checks that every .exe under the given build folder is a PE32+ x86-64 file importing only Windows system
# DLLs, so the program runs on a bare Windows without any runtime of ours beside it, and that it reserves
# 8 MiB of stack for each thread (Windows' default of 1-2 MB is what a deep parse of hostile input overflows).
set -euo pipefail
dir=${1:?build folder}
allowed=' kernel32.dll user32.dll gdi32.dll advapi32.dll shell32.dll ole32.dll oleaut32.dll shlwapi.dll
 bcrypt.dll psapi.dll ws2_32.dll iphlpapi.dll winmm.dll ntdll.dll comdlg32.dll comctl32.dll msvcrt.dll
 userenv.dll powrprof.dll version.dll crypt32.dll secur32.dll dnsapi.dll setupapi.dll wbemuuid.dll '
allowed=" ${allowed//$'\n'/ } "
count=0
bad=0
while IFS= read -r -d '' exe; do
    count=$((count + 1))
    format=$(x86_64-w64-mingw32-objdump -f "$exe" | grep -o 'file format [a-z0-9-]*' || true)
    if [[ $format != 'file format pei-x86-64' ]]; then
        echo "$exe: not PE32+ x86-64 ($format)"
        bad=$((bad + 1))
    fi
    reserve=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^SizeOfStackReserve\s*//p')
    if (( 16#${reserve:-0} < 8 * 1024 * 1024 )); then
        echo "$exe reserves 0x${reserve:-0} bytes of stack"
        bad=$((bad + 1))
    fi
    while read -r dll; do
        lower=${dll,,}
        if [[ $allowed != *" $lower "* && $lower != api-ms-win-* ]]; then
            echo "$exe imports $dll"
            bad=$((bad + 1))
        fi
    done < <(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p')
done < <(find "$dir" -name '*.exe' -not -path '*/CMakeFiles/*' -print0)
echo "$count executables checked, $bad problems"
((count > 0 && bad == 0))
