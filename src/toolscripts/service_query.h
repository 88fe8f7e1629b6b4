// The PowerShell script that reads the curated services' status and start type, as a template the
// simulated PC's powershell emulator matches too.
#pragma once

#include <string_view>

namespace toolscripts {

// %NAMES% is the curated service names joined by commas (PowerShell reads "a,b" as an array). Services that
// do not exist are skipped silently; ConvertTo-Json prints one object for one service, an array for more,
// nothing for none. Every character beyond ASCII is written as a \uXXXX escape, as in the incident script:
// a localised display name would otherwise reach the program in the console's OEM code page, not UTF-8.
inline constexpr std::string_view kServiceQuery =
    "$json = Get-Service -Name %NAMES% -ErrorAction SilentlyContinue | "
    "Select-Object Name, DisplayName, Status, StartType | ConvertTo-Json; "
    "if ($json) { [regex]::Replace($json, '[^\\x00-\\x7F]', { param($m) '\\u{0:x4}' -f [int][char]$m.Value "
    "}) }";

} // namespace toolscripts
