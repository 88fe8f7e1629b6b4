// Reading what the Windows Package Manager prints: its width-padded tables (the update list, the pin list,
// one package's installed version), its progress output, and its package identifiers. Every doubt fails
// the whole reading: a shortened update list would read as "up to date" for what was left out.
#pragma once

#include "core/result.h"
#include "models/updates.h"

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace updates {

inline constexpr std::string_view kVersionRangeReason =
    "WinGet reports a version range rather than an exact installed version. Update this app with its own "
    "updater or WinGet, then refresh Kelmira.";
inline constexpr std::string_view kAppInstallerReason =
    "Update App Installer in Microsoft Store, then reopen Kelmira. It provides the package manager used by "
    "this updater.";

// A line kept from installer output is cut to this many bytes, on a code-point boundary.
inline constexpr std::size_t kMaxLineBytes = 4096;

// One letter or digit, then up to 199 letters, digits, '.', '+', '_' or '-', with at least one dot.
bool ValidPackageId(std::string_view id);
// "< 3.0", ">= 1.0", "<2.1": what the tool prints when it cannot tell the installed version exactly.
bool IsVersionRange(std::string_view text);

// One line as a person would read it: terminal escape sequences and control characters (backspaces of a
// spinner, bells, a stray carriage return) dropped, white space trimmed.
std::string CleanLine(std::string_view line);
// The output split into lines at CR LF, LF and lone CR (a progress bar redraws itself after a lone CR, and
// a spinner's last frame would otherwise share the line of the table's heading), each with escape sequences
// and control characters dropped but its spacing kept: columns are measured on it.
std::vector<std::string> TableLines(std::string_view output);
// The whole output for an error message: its lines cleaned, blank ones dropped, joined with line feeds.
std::string CleanOutput(std::string_view output);

// The update list (`upgrade` without an id): every table of it merged, each package once.
core::Result<std::vector<models::SoftwareUpdate>> ParseUpgradeTable(std::string_view output);
// The pinned package identifiers, in lower case (`pin list`).
core::Result<std::set<std::string>> ParsePins(std::string_view output);
// The installed version of `id` from `list --id <id> --exact`.
core::Result<std::string> ParseInstalledVersion(std::string_view output, std::string_view id);

// What an installer output line shows: "error", "verifying", "done", "downloading", "extracting",
// "installing" or "progress".
std::string DetectStage(std::string_view line);
// A progress bar or spinner line, which the tool redraws in place: only the last of a run of them is worth
// keeping in a log.
bool IsProgressLine(std::string_view line);

} // namespace updates
