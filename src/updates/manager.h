// Software updates through the Windows Package Manager: the update check, one update at a time with live
// output and a verified result, and package pins. Nothing is kept between calls; only the update mutex
// carries state, and only while an update or pin change runs. Thread-safe.
#pragma once

#include "core/result.h"
#include "models/updates.h"
#include "platform/platform.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace updates {

// How long each package-manager command may run before it is stopped.
struct Timeouts {
    std::chrono::milliseconds pins{std::chrono::seconds(30)};
    std::chrono::milliseconds check{std::chrono::seconds(60)};
    std::chrono::milliseconds version{std::chrono::seconds(30)};
    std::chrono::milliseconds pinChange{std::chrono::seconds(30)};
    std::chrono::milliseconds upgrade{std::chrono::minutes(20)};
};

// One package-manager run as it ended: exit code 0, the tool's own code, or -1 when it could not start or
// was stopped; `error` is empty on success.
struct WinGetRun {
    std::string output;
    std::int64_t exitCode = 0;
    std::string error;
    bool timedOut = false; // stopped at its time-out
};

using ProgressCallback = std::function<void(models::SoftwareUpdateProgressEvent const&)>;

// Where the package manager is: on the search path, in the user's WindowsApps folder, in App Installer's
// package folder, else the bare name (which the runner refuses: the tool is then not installed).
std::string ResolveWinGetPath(platform::IProcessRunner& runner, platform::IEnvironment& environment,
                              platform::IFileSystem& files);

// The executable found running for `id` ("spotify.exe"), or "" when none is; `running` holds lower-case
// executable names.
std::string RunningProcessFor(std::string_view id, std::set<std::string> const& running);

class Manager {
public:
    explicit Manager(platform::Platform& platform, Timeouts timeouts = {});

    // The update list, each row marked pinned, running or blocked.
    core::Result<std::vector<models::SoftwareUpdate>> CheckAvailableUpgrades();
    // The pinned identifiers in lower case.
    core::Result<std::set<std::string>> GetPinnedIDs();
    struct Verified {
        std::string version;
        bool changed = false;
    };
    // Reads the installed version of `id`; `changed` when a previous version was given and differs.
    core::Result<Verified> VerifyPackageUpgrade(std::string const& id, std::string const& previousVersion);
    // Updates one package. A refusal (invalid, pinned, App Installer, another update running, version
    // unknown) is an error; a running application or an installer outcome is a result.
    core::Result<models::SoftwareUpdateResult> UpgradePackageWithProgress(std::string const& id,
                                                                          std::string const& version,
                                                                          ProgressCallback const& onProgress);
    core::Result<void> TogglePin(std::string const& id, bool pin);

    // Shorter time-outs, for tests of what happens when one passes.
    void SetTimeoutsForTest(Timeouts timeouts);

private:
    WinGetRun Run(std::vector<std::string> arguments, std::chrono::milliseconds timeout,
                  std::function<void(std::string_view)> onOutput = {});
    std::set<std::string> RunningProcesses();

    platform::Platform& m_platform;
    std::mutex m_timeoutsMutex; // guards m_timeouts
    Timeouts m_timeouts;
    std::mutex m_updateMutex; // the update mutex: only ever tried, never waited on
};

} // namespace updates
