/*
 * Turns a registered uninstall command into a program and arguments that may be started, and
 * starts it. ParseVendorCommand expands and splits the line, hands msiexec arguments to
 * RewriteMsiUninstall, and checks any other program twice against the local .exe and shell rules:
 * once as written and once in canonical form. LaunchVendorUninstaller parses again, requires the
 * resolved program to be a plain file, and starts it detached.
 */
#include "baseline/uninstall.h"

#include "baseline/msi_command.h"
#include "core/text.h"
#include "core/winpath.h"
#include "storage/protection.h"

#include <algorithm>
#include <array>
#include <optional>

namespace baseline {
namespace {

namespace winpath = core::winpath;

// Stored lowercase because IsShell compares the lowercased file name only, so the folder a shell
// is written from makes no difference.
constexpr std::array<std::string_view, 8> kShells = {"cmd.exe",      "pwsh.exe",      "mshta.exe",
                                                     "cscript.exe",  "wscript.exe",   "regsvr32.exe",
                                                     "rundll32.exe", "powershell.exe"};

bool IsShell(std::string_view path) {
    std::string const base = core::AsciiLower(winpath::Base(path));
    return std::find(kShells.begin(), kShells.end(), base) != kShells.end();
}

// Takes the extension of the last component only, so a dot in a folder name cannot make a path
// look like an .exe.
bool IsExe(std::string_view path) {
    return core::AsciiLower(winpath::Ext(winpath::Base(path))) == ".exe";
}

} // namespace

core::Result<VendorCommand> ParseVendorCommand(platform::Platform& platform, std::string_view command) {
    std::string const expanded = platform.environment.Expand(command);
    auto split = platform.environment.SplitCommandLine(expanded);
    // An unparsable line, an empty line or an empty first token is refused before any program is
    // inspected.
    if (!split || split->empty() || (*split)[0].empty())
        return core::Error(std::string(kInvalidUninstaller));
    std::string const program = (*split)[0];
    std::vector<std::string> arguments(split->begin() + 1, split->end());
    std::string const base = core::AsciiLower(winpath::Base(program));

    // Matched by base name whatever folder was written, and always replaced by the system
    // directory's msiexec.exe.
    if (base == "msiexec.exe" || base == "msiexec") {
        auto rewritten = RewriteMsiUninstall(arguments);
        if (!rewritten)
            return core::Error(std::string(kUnsupportedUninstaller));
        return VendorCommand{winpath::Join(platform.environment.SystemDirectory(), "msiexec.exe"),
                             std::move(*rewritten)};
    }

    if (winpath::IsNetworkOrDeviceForm(program) || program.size() < 3 || program[1] != ':' ||
        (program[2] != '\\' && program[2] != '/') || !IsExe(program))
        return core::Error(std::string(kUnsupportedUninstaller));
    if (IsShell(program))
        return core::Error(std::string(kShellUninstaller));
    // What the name leads to: an 8.3 alias such as POWERS~1.EXE, or a link to cmd.exe, is judged by the
    // program it really starts, and that program is what is started.
    auto canonical = storage::CanonicalPath(platform.files, program);
    if (!canonical)
        return core::Error(std::string(kUnsupportedUninstaller));
    // Repeated on the resolved form, since resolving can lead to a network path, another extension
    // or a shell.
    if (winpath::IsNetworkOrDeviceForm(*canonical) || !IsExe(*canonical))
        return core::Error(std::string(kUnsupportedUninstaller));
    if (IsShell(*canonical))
        return core::Error(std::string(kShellUninstaller));
    return VendorCommand{std::move(*canonical), std::move(arguments)};
}

core::Result<void> LaunchVendorUninstaller(platform::Platform& platform, std::string_view command) {
    auto parsed = ParseVendorCommand(platform, command);
    if (!parsed)
        return std::move(parsed).error();
    // Lstat does not follow links, so a folder or a reparse point at the resolved path is refused.
    auto info = platform.files.Lstat(parsed->program);
    if (!info || info->isDir || info->IsReparsePoint())
        return core::Error(std::string(kUninstallerUnavailable));
    // Success means only that the process started; its exit is never awaited.
    auto started = platform.runner.StartDetached(parsed->program, parsed->arguments,
                                                 platform::Visibility::Shown, platform::WinPath());
    if (!started)
        return core::Error("vendor uninstaller could not start: " + started.error().text +
                           "; use Windows Installed apps if elevation is required");
    return core::Ok();
}

} // namespace baseline
