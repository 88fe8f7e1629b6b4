// Baselines: named records of the installed applications and the sign-in programs at one moment, and what
// differs between one and the machine today. Each baseline is one JSON file "baseline_<unix seconds>.json"
// in the data folder's "Baselines". A save never replaces an existing file: when the second is taken the
// next free one names it. The files are read as untrusted: a file too large, not a plain file, not JSON,
// not the shape of a baseline or not named after its own id is left out of the list. One mutex serialises
// saving and listing; comparing needs none. Any thread.
#pragma once

#include "core/result.h"
#include "models/baseline.h"
#include "models/software.h"
#include "models/startup.h"
#include "platform/clock.h"
#include "platform/crypto.h"
#include "platform/environment.h"
#include "platform/files.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace baseline {

inline constexpr std::string_view kBaselinesFolderName = "Baselines";
// A baseline of a few thousand applications is well below a megabyte; anything far larger was not
// written by this program and is not read.
inline constexpr std::uint64_t kMaxBaselineBytes = 32ULL * 1024 * 1024;
// How many taken seconds a save steps over before it gives up.
inline constexpr int kMaxNameAttempts = 1000;

// The readings a baseline holds, each read afresh when asked; an error means "could not be read".
using AppsReader = std::function<core::Result<std::vector<models::InstalledApp>>()>;
using StartupReader = std::function<core::Result<std::vector<models::StartupEntry>>()>;

class Manager {
public:
    // Locates and creates the folder; when that fails, saving and listing answer with why.
    Manager(platform::IFileSystem& files, platform::ICrypto& crypto, platform::IClock& clock,
            platform::IEnvironment& environment, AppsReader apps, StartupReader startup);

    // Reads both lists (one that fails is saved as null) and writes a new baseline under `label`.
    core::Result<models::BaselineSnapshot> CreateBaseline(std::string label);
    // Every readable baseline, in file-name order (creation order).
    core::Result<std::vector<models::BaselineSnapshot>> ListBaselines();

    // What changed between `baseline` and the current readings taken at `now`. A list the baseline did
    // not capture is not compared (its categories stay null and it is named in `notCaptured`). Cannot
    // fail.
    static models::BaselineDelta CompareWithCurrent(models::BaselineSnapshot const& baseline,
                                                    std::vector<models::InstalledApp> const& currentApps,
                                                    std::vector<models::StartupEntry> const& currentStartup,
                                                    core::Timestamp now);

private:
    core::Result<std::string> Folder() const;
    std::optional<models::BaselineSnapshot> ReadBaseline(platform::IFolder& folder, std::string const& name);

    platform::IFileSystem& m_files;
    platform::ICrypto& m_crypto;
    platform::IClock& m_clock;
    AppsReader m_apps;
    StartupReader m_startup;
    std::string m_folder;
    std::optional<core::Error> m_folderError;
    std::mutex m_mutex;
};

// "baseline_<digits>" with nothing else: the only ids this program writes, and so the only file names
// it reads.
bool IsBaselineId(std::string_view id);

} // namespace baseline
