// The installed-apps workflow as the page drives it: the inventory (which also fills the software
// catalogue), the vendor uninstaller launch, and the leftover review and removal. A removal acts only on
// folders a review offered and only on files the review recorded, unchanged since, and moves them into an
// "uninstall_<ns>" batch of the cleaner's quarantine store, so History & recovery puts them back.
//
// The apps area binds these methods (baseline/operations.cpp); the operation table takes the maintenance
// gate for the launch and the removal. The catalogue and the active reviews are guarded by one mutex,
// taken after the gate. Every method may be called from any thread.
#pragma once

#include "baseline/leftovers.h"
#include "cleaner/quarantine.h"
#include "core/result.h"
#include "models/history.h"
#include "models/software.h"
#include "platform/platform.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace baseline {

inline constexpr std::size_t kMaxActiveReviews = 20;
inline constexpr std::int64_t kReviewLifetimeNanos = 15LL * 60 * 1'000'000'000;
// The rule id leftover files carry in the quarantine store.
inline constexpr std::string_view kLeftoverRuleId = cleaner::kAppLeftoversRuleId;

class Software {
public:
    // The protected folders as Settings holds them now; asked for every check.
    using ProtectedFoldersProvider = std::function<std::vector<std::string>()>;
    // Records one history entry and says whether it could.
    using HistoryRecorder = std::function<core::Result<void>(models::ActionHistoryEntry const&)>;

    // `quarantine` may be null (its folder could not be made): removals with a recovery copy then fail.
    // `platform` and `quarantine` must outlive this object.
    Software(platform::Platform& platform, cleaner::QuarantineManager* quarantine,
             ProtectedFoldersProvider protectedFolders, HistoryRecorder recorder);

    // The inventory; every listed application is written into the catalogue. An error leaves the
    // catalogue as it was.
    core::Result<std::vector<models::InstalledApp>> GetInstalledSoftware();
    // Gated. Starts the uninstaller only when an application listed right now carries exactly this
    // command, so a command changed since the page listed it starts nothing.
    core::Result<void> LaunchUninstaller(std::string_view command);
    // Looks the application up in the catalogue, checks it has left the inventory, and records the files
    // of its exact-name data folders under a one-time token valid for 15 minutes.
    core::Result<models::SoftwareLeftoverReview> ReviewSoftwareLeftovers(std::string_view name,
                                                                         std::string_view publisher);
    // Gated. Spends the token and moves (or, when `permanent`, deletes) the reviewed files of one to three
    // offered folders, after checking that none of them changed since the review.
    core::Result<models::SoftwareCleanupResult>
    RemoveReviewedSoftwareLeftovers(std::string_view token, std::vector<std::string> const& folders,
                                    bool permanent);
    std::vector<models::AppLeftoverFolder> ScanAppLeftovers(std::string_view name,
                                                            std::string_view publisher);

private:
    struct Plan {
        models::InstalledApp app;
        std::int64_t expiresUnixNanos = 0;
        std::map<std::string, std::vector<LeftoverFile>> folders;
    };
    struct Removal;

    // Fails while an application of that name is still listed.
    core::Result<void> AppAbsent(models::InstalledApp const& app);
    // The candidate folder in its canonical form, when it is exactly `name` directly inside the canonical
    // `base`; an error sentence otherwise.
    core::Result<std::string> ExactChild(std::string const& base, std::string_view name);
    void RemoveFolder(Removal& removal, std::string const& folder, std::vector<LeftoverFile> const& files);

    platform::Platform& m_platform;
    cleaner::QuarantineManager* m_quarantine;
    ProtectedFoldersProvider m_protectedFolders;
    HistoryRecorder m_recorder;

    std::mutex m_mutex; // guards the catalogue and the plans
    std::map<std::string, models::InstalledApp> m_catalogue;
    std::map<std::string, Plan> m_plans;
};

} // namespace baseline
