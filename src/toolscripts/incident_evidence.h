// The PowerShell scripts the incident capture runs, as templates. The simulated PC's powershell emulator
// matches a started script against these same texts, so the two cannot drift apart.
//
// A placeholder is %NAME% (capital letters and underscores). The program fills placeholders only with
// values it formats itself, UTC times and whole numbers, never with text from the page: inside a quoted
// PowerShell string, typographic quotes end the string just like an apostrophe, so any quoting scheme
// for free text is one character away from running it as script.
#pragma once

#include <string_view>

namespace toolscripts {

// The event evidence of a time window. %START% and %END% are UTC RFC 3339 times in whole seconds
// ("2025-03-01T12:00:00Z"); %SYSTEM_MAX%, %APPLICATION_MAX% and %WHEA_MAX% cap the three queries. Each
// query that finds nothing is skipped; any other failure is collected and thrown at the end, so a broken
// event log service fails the run instead of reading as "no events". The events are printed newest first
// as one compressed JSON array, even when there is only one, with every character beyond ASCII written as
// a \uXXXX escape: powershell.exe encodes piped output in the console's OEM code page, which would turn
// an accented event message into bytes that are not UTF-8. One line, single quotes only: the script
// travels as one command-line argument, where double quotes would need a second layer of escaping.
inline constexpr std::string_view kEventWindow =
    "$ErrorActionPreference = 'Stop'; "
    "$start = [datetime]::Parse('%START%').ToLocalTime(); "
    "$end = [datetime]::Parse('%END%').ToLocalTime(); "
    "$queries = @("
    "@{ Filter = @{ LogName = 'System'; Id = 4101, 41; StartTime = $start; EndTime = $end }; "
    "Max = %SYSTEM_MAX% }, "
    "@{ Filter = @{ LogName = 'Application'; Id = 1002, 1000; StartTime = $start; EndTime = $end }; "
    "Max = %APPLICATION_MAX% }, "
    "@{ Filter = @{ LogName = 'System'; ProviderName = 'Microsoft-Windows-WHEA-Logger'; "
    "StartTime = $start; EndTime = $end }; Max = %WHEA_MAX% }); "
    "$events = @(); $failures = @(); "
    "foreach ($query in $queries) { "
    "try { $events += @(Get-WinEvent -FilterHashtable $query.Filter -MaxEvents $query.Max -ErrorAction Stop "
    "| Select-Object TimeCreated, ProviderName, Id, LevelDisplayName, Message) } "
    "catch { if ($_.FullyQualifiedErrorId -notlike 'NoMatchingEventsFound*') "
    "{ $failures += $_.Exception.Message } } }; "
    "if ($failures.Count -gt 0) { throw ($failures -join '; ') }; "
    "$json = ConvertTo-Json -InputObject @($events | Sort-Object TimeCreated -Descending) -Compress; "
    "[regex]::Replace($json, '[^\\x00-\\x7F]', { param($m) '\\u{0:x4}' -f [int][char]$m.Value })";

} // namespace toolscripts
