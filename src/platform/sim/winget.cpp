#include "platform/sim/winget.h"

#include "core/display_width.h"
#include "core/text.h"
#include "core/winpath.h"
#include "platform/registry.h"
#include "platform/sim/host.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>

namespace platform::sim {
namespace {

constexpr std::int64_t kInvalidArguments = 0x8A150002;
constexpr std::int64_t kSourceDataMissing = 0x8A15000F;
constexpr std::int64_t kNoInstalledPackage = 0x8A150014;
constexpr std::int64_t kUpdateNotApplicable = 0x8A15002B;
constexpr std::size_t kMaxCellWidth = 48;
constexpr std::string_view kEllipsis = "\xE2\x80\xA6";

// What one call asked for.
struct Request {
    std::vector<std::string> verbs; // "pin" "list", "upgrade", "list"
    std::string id;
    bool exact = false;
    bool includePinned = false;
    std::string unknown; // the first argument the tool does not know
};

Request ParseRequest(std::vector<std::string> const& arguments) {
    Request request;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string const& argument = arguments[i];
        if (argument == "--id" && i + 1 < arguments.size()) {
            request.id = arguments[++i];
        } else if (argument == "--source" && i + 1 < arguments.size()) {
            ++i; // only the winget source exists here
        } else if (argument == "--exact" || argument == "-e") {
            request.exact = true;
        } else if (argument == "--include-pinned") {
            request.includePinned = true;
        } else if (argument == "--silent" || argument == "--disable-interactivity") {
        } else if (!argument.starts_with("-")) {
            request.verbs.push_back(argument);
        } else if (request.unknown.empty()) {
            request.unknown = argument;
        }
    }
    return request;
}

// One source package as the PC has it installed.
struct Installed {
    SimWingetPackage package;
    std::string name;
    std::string version; // as the tool prints it: the range, the version, or "Unknown"
    bool known = false;  // an exact version was read
    bool pinned = false;

    bool HasUpgrade() const { return known && !package.available.empty() && package.available != version; }
    bool HasRangeUpgrade() const { return !package.versionRange.empty() && !package.available.empty(); }
};

std::optional<std::pair<Hive, std::string>> SplitKey(std::string_view key) {
    std::size_t const slash = key.find('\\');
    if (slash == std::string_view::npos)
        return std::nullopt;
    auto const hive = ParseHive(key.substr(0, slash));
    if (!hive)
        return std::nullopt;
    return std::pair{*hive, std::string(key.substr(slash + 1))};
}

// The packages whose application is installed, in the source's order.
std::vector<Installed> InstalledPackages(ToolIo& io) {
    PcState const state = io.Services().pc.State();
    IRegistry& registry = io.Services().registry;
    std::vector<Installed> out;
    for (SimWingetPackage const& package : state.wingetPackages) {
        auto const key = SplitKey(package.uninstallKey);
        if (!key)
            continue;
        auto const name = registry.Query(key->first, key->second, "DisplayName", RegView::Registry64);
        if (!name || !name->AsString())
            continue; // uninstalled: the tool no longer correlates it
        Installed installed;
        installed.package = package;
        installed.name = *name->AsString();
        auto const version = registry.Query(key->first, key->second, "DisplayVersion", RegView::Registry64);
        if (!package.versionRange.empty()) {
            installed.version = package.versionRange;
        } else if (version && version->AsString() && !version->AsString()->empty()) {
            installed.version = *version->AsString();
            installed.known = true;
        } else {
            installed.version = "Unknown";
        }
        installed.pinned =
            std::any_of(state.wingetPins.begin(), state.wingetPins.end(),
                        [&](std::string const& pin) { return core::winpath::EqualFold(pin, package.id); });
        out.push_back(std::move(installed));
    }
    return out;
}

std::optional<Installed> FindInstalled(ToolIo& io, std::string_view id) {
    for (Installed& installed : InstalledPackages(io)) {
        if (core::winpath::EqualFold(installed.package.id, id))
            return std::move(installed);
    }
    return std::nullopt;
}

// A cell wider than its column's limit, cut to the limit with "…" as its last column.
std::string Fit(std::string const& text) {
    if (core::DisplayWidth(text) <= kMaxCellWidth)
        return text;
    std::string out;
    std::size_t width = 0;
    for (core::DisplayCluster const& cluster : core::DisplayClusters(text)) {
        if (width + cluster.width > kMaxCellWidth - 1)
            break;
        out.append(text.substr(cluster.offset, cluster.length));
        width += cluster.width;
    }
    return out + std::string(kEllipsis);
}

// Columns padded by display width, one blank between them, the last one unpadded; a rule as wide as the
// table below the heading.
std::string Table(std::vector<std::string> const& headings,
                  std::vector<std::vector<std::string>> const& rows) {
    std::vector<std::size_t> widths;
    for (std::string const& heading : headings)
        widths.push_back(core::DisplayWidth(heading));
    for (auto const& row : rows) {
        for (std::size_t i = 0; i < row.size() && i < widths.size(); ++i)
            widths[i] = std::max(widths[i], core::DisplayWidth(row[i]));
    }
    auto line = [&](std::vector<std::string> const& cells) {
        std::string text;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            text += cells[i];
            if (i + 1 < cells.size())
                text.append(widths[i] - core::DisplayWidth(cells[i]) + 1, ' ');
        }
        return text + "\r\n";
    };
    std::size_t total = widths.empty() ? 0 : widths.size() - 1;
    for (std::size_t width : widths)
        total += width;
    std::string out = line(headings) + std::string(total, '-') + "\r\n";
    for (auto const& row : rows)
        out += line(row);
    return out;
}

// What the tool draws while it works: a spinner, each frame written over the last with a backspace, then
// blanked.
void Spinner(ToolIo& io) {
    io.Out("\r   \b-\b\\\b|\b/\b-\b \r");
}

bool German(ToolIo& io) {
    return io.Mode() == ToolMode::Garbled;
}

std::int64_t NoInstalledPackage(ToolIo& io) {
    io.Out(German(io) ? "Es wurde kein installiertes Paket gefunden, das den Eingabekriterien entspricht.\r\n"
                      : "No installed package found matching input criteria.\r\n");
    return kNoInstalledPackage;
}

std::int64_t NoUpgrade(ToolIo& io) {
    if (io.Services().pc.Read([](PcState const& state) { return state.wingetOlderWording; })) {
        io.Out("No applicable upgrade found.\r\n");
    } else {
        io.Out("No available upgrade found.\r\n"
               "No newer package versions are available from the configured sources.\r\n");
    }
    return kUpdateNotApplicable;
}

std::int64_t PinList(ToolIo& io) {
    std::vector<std::vector<std::string>> rows;
    for (Installed const& installed : InstalledPackages(io)) {
        if (installed.pinned)
            rows.push_back(
                {Fit(installed.name), Fit(installed.package.id), installed.version, "winget", "Pinning"});
    }
    Spinner(io);
    if (rows.empty()) {
        io.Out(German(io) ? "Es sind keine Pins konfiguriert.\r\n" : "There are no pins configured.\r\n");
        return 0;
    }
    if (German(io))
        io.Out(Table({"Name", "ID", "Version", "Quelle", "Pin-Typ"}, rows));
    else
        io.Out(Table({"Name", "Id", "Version", "Source", "Pin type"}, rows));
    return 0;
}

std::int64_t PinChange(ToolIo& io, Request const& request, bool add) {
    auto const installed = FindInstalled(io, request.id);
    if (!installed)
        return NoInstalledPackage(io);
    std::string const found = "Found " + installed->name + " [" + installed->package.id + "]\r\n";
    if (add == installed->pinned) {
        io.Out(found + (add ? "A pin already exists for this package.\r\n"
                            : "There is no pin for this package.\r\n"));
        return add ? 0x8A150061 : 0x8A150060;
    }
    auto changed = io.Services().pc.Update([&](PcState& state) {
        if (add)
            state.wingetPins.push_back(installed->package.id);
        else
            std::erase_if(state.wingetPins, [&](std::string const& pin) {
                return core::winpath::EqualFold(pin, installed->package.id);
            });
    });
    if (!changed) {
        io.Err("An unexpected error occurred while executing the command:\r\n0x80070005 : Access is "
               "denied.\r\n");
        return 0x80070005;
    }
    io.Out(found + (add ? "Pin added successfully.\r\n" : "Pin removed successfully.\r\n"));
    return 0;
}

std::int64_t UpgradeList(ToolIo& io, Request const& request) {
    std::vector<std::vector<std::string>> listed;
    std::vector<std::vector<std::string>> explicitOnly;
    std::size_t unknown = 0;
    std::size_t pinnedLeftOut = 0;
    for (Installed const& installed : InstalledPackages(io)) {
        if (!installed.HasUpgrade() && !installed.HasRangeUpgrade()) {
            if (!installed.known && installed.package.versionRange.empty() &&
                !installed.package.available.empty())
                ++unknown;
            continue;
        }
        if (installed.pinned && !request.includePinned) {
            ++pinnedLeftOut;
            continue;
        }
        std::vector<std::string> row{Fit(installed.name), Fit(installed.package.id), installed.version,
                                     installed.package.available, "winget"};
        (installed.package.explicitTargeting ? explicitOnly : listed).push_back(std::move(row));
    }
    Spinner(io);
    if (listed.empty() && explicitOnly.empty())
        return NoUpgrade(io);
    bool const german = German(io);
    std::vector<std::string> const headings =
        german ? std::vector<std::string>{"Name", "ID", "Version", "Verfügbar", "Quelle"}
               : std::vector<std::string>{"Name", "Id", "Version", "Available", "Source"};
    std::string out;
    if (!listed.empty())
        out += Table(headings, listed);
    std::string const count = std::to_string(listed.size() + explicitOnly.size());
    out += german ? count + " Aktualisierungen verfügbar.\r\n" : count + " upgrades available.\r\n";
    if (!explicitOnly.empty()) {
        out += german
                   ? "\r\nFür die folgenden Pakete ist ein Upgrade verfügbar, sie müssen jedoch explizit als "
                     "Ziel angegeben werden:\r\n"
                   : "\r\nThe following packages have an upgrade available, but require explicit targeting "
                     "for upgrade:\r\n";
        out += Table(headings, explicitOnly);
    }
    if (unknown > 0)
        out += std::to_string(unknown) +
               " package(s) have version numbers that cannot be determined. Use --include-unknown to see all "
               "results.\r\n";
    if (pinnedLeftOut > 0)
        out +=
            std::to_string(pinnedLeftOut) +
            " package(s) have pins that prevent upgrade. Use the 'winget pin' command to view and edit pins. "
            "Using the --include-pinned argument may show more results.\r\n";
    io.Out(out);
    return 0;
}

std::int64_t ListOne(ToolIo& io, Request const& request) {
    auto const installed = FindInstalled(io, request.id);
    Spinner(io);
    if (!installed)
        return NoInstalledPackage(io);
    bool const german = German(io);
    std::vector<std::string> headings = german ? std::vector<std::string>{"Name", "ID", "Version", "Quelle"}
                                               : std::vector<std::string>{"Name", "Id", "Version", "Source"};
    std::vector<std::string> row{Fit(installed->name), Fit(installed->package.id), installed->version,
                                 "winget"};
    if (installed->HasUpgrade()) {
        headings.insert(headings.begin() + 3, german ? "Verfügbar" : "Available");
        row.insert(row.begin() + 3, installed->package.available);
    }
    io.Out(Table(headings, {row}));
    return 0;
}

// A download's progress bar as the tool redraws it: 30 cells of full and light blocks and the size.
std::string ProgressBar(int step, int steps) {
    std::string bar;
    int const full = 30 * step / steps;
    for (int i = 0; i < 30; ++i)
        bar += i < full ? "\xE2\x96\x88" : "\xE2\x96\x92";
    char size[48];
    std::snprintf(size, sizeof(size), "  %.1f MB / 4.8 MB", 4.8 * step / steps);
    return "\r\x1b[0G  " + bar + size;
}

// Waits, as a download does; false when the run was stopped meanwhile.
bool Pause(ToolIo& io, std::chrono::milliseconds duration) {
    std::mutex mutex;
    std::condition_variable_any wakeUp;
    std::unique_lock lock(mutex);
    wakeUp.wait_for(lock, io.StopToken(), duration, [] { return false; });
    return !io.StopToken().stop_requested();
}

std::int64_t UpgradeOne(ToolIo& io, Request const& request) {
    auto const installed = FindInstalled(io, request.id);
    Spinner(io);
    if (!installed)
        return NoInstalledPackage(io);
    if (!installed->HasUpgrade())
        return NoUpgrade(io);
    SimWingetPackage const& package = installed->package;
    io.Out("Found " + installed->name + " [" + package.id + "] Version " + package.available + "\r\n");
    io.Out("This application is licensed to you by its owner.\r\n"
           "Microsoft is not responsible for, nor does it grant any licenses to, third-party packages.\r\n");
    io.Out("Downloading https://packages.example.invalid/" + package.id + "/" + package.available +
           "/setup.exe\r\n");
    constexpr int kSteps = 8;
    for (int step = 1; step <= kSteps; ++step) {
        if (package.downloadMs > 0 && !Pause(io, std::chrono::milliseconds(package.downloadMs / kSteps)))
            return 1; // stopped while downloading
        io.Out(ProgressBar(step, kSteps));
    }
    io.Out("\r\n\x1b[0mSuccessfully verified installer hash\r\nStarting package install...\r\n");

    if (package.installerHangs) {
        // The installer runs as a child of the tool until someone ends it.
        Pc& pc = io.Services().pc;
        std::uint64_t const created = FileTimeFromUnixNanos(io.Services().clock.NowUnixNanos());
        std::uint32_t installer = 0;
        (void)pc.Update([&](PcState& state) {
            installer = state.nextPid;
            state.nextPid += 4;
            SimProcess process;
            process.pid = installer;
            process.parentPid = state.ownPid;
            process.imagePath = R"(C:\Users\)" + state.userName + R"(\AppData\Local\Temp\WinGet\)" +
                                package.id + "." + package.available + R"(\setup.exe)";
            process.sessionId = state.sessionId;
            process.creationTime = created;
            state.processes.push_back(std::move(process));
        });
        while (!io.StopToken().stop_requested()) {
            io.Out("\b-\b\\\b|\b/");
            io.WaitUntilStopped();
        }
        if (io.Scope() == StopScope::ProcessTree) {
            (void)pc.Update([&](PcState& state) {
                std::erase_if(state.processes,
                              [&](SimProcess const& process) { return process.pid == installer; });
            });
        }
        return 1;
    }
    io.Out("\b-\b\\\b|\b/\b \r");
    if (package.upgradeExitCode != 0) {
        std::uint32_t const installerCode = package.upgradeExitCode == 0x800704C7 ? 1602 : 1603;
        io.Out("Installer failed with exit code: " + std::to_string(installerCode) + "\r\n");
        return package.upgradeExitCode;
    }
    if (!package.keepsVersion) {
        auto const key = SplitKey(package.uninstallKey);
        // The installer runs elevated (its permission prompt accepted), so a machine-wide entry changes too.
        if (!key || !io.Services().pc.Registry().SetUnchecked(key->first, key->second, "DisplayVersion",
                                                              RegValue::String(package.available))) {
            io.Out("Installer failed with exit code: 5\r\n");
            return 0x80070005;
        }
    }
    io.Out("Successfully installed\r\n");
    if (package.restartRequired)
        io.Out("Restart your computer to finish installation.\r\n");
    return 0;
}

} // namespace

std::int64_t WingetTool(ToolIo& io) {
    Request const request = ParseRequest(io.Arguments());
    if (!request.unknown.empty()) {
        io.Out("Argument name was not recognized for the current command: '" + request.unknown + "'\r\n");
        return kInvalidArguments;
    }
    if (io.Mode() == ToolMode::Fail) {
        io.Out("Failed in attempting to update the source: winget\r\n"
               "An unexpected error occurred while executing the command:\r\n"
               "0x8a15000f : Data required by the source is missing\r\n");
        return kSourceDataMissing;
    }
    std::vector<std::string> const& verbs = request.verbs;
    if (verbs.size() == 2 && verbs[0] == "pin" && verbs[1] == "list")
        return PinList(io);
    if (verbs.size() == 2 && verbs[0] == "pin" && (verbs[1] == "add" || verbs[1] == "remove") &&
        !request.id.empty())
        return PinChange(io, request, verbs[1] == "add");
    if (verbs.size() == 1 && verbs[0] == "upgrade" && request.id.empty())
        return UpgradeList(io, request);
    if (verbs.size() == 1 && verbs[0] == "upgrade")
        return UpgradeOne(io, request);
    if (verbs.size() == 1 && verbs[0] == "list" && !request.id.empty())
        return ListOne(io, request);
    io.Out("The command line is not supported by this tool.\r\n");
    return kInvalidArguments;
}

} // namespace platform::sim
