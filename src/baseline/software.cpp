/*
 * Serves the installed-apps page: it lists applications, launches a listed uninstaller and runs a
 * two-step leftover cleanup. GetInstalledSoftware fills a catalogue keyed by name and publisher.
 * ReviewSoftwareLeftovers accepts only an app from that catalogue that is no longer installed,
 * records the files of its exactly named data folders into a Plan, and returns a random token.
 * RemoveReviewedSoftwareLeftovers accepts that token within its lifetime and walks each chosen
 * folder again. It proceeds only if the new recording is identical, then removes or quarantines
 * the recorded files through RemoveFolder. m_mutex guards the catalogue and plans for the whole
 * review and removal.
 */
#include "baseline/software.h"

#include "baseline/inventory.h"
#include "baseline/uninstall.h"
#include "cleaner/tree.h"
#include "core/ids.h"
#include "core/size_text.h"
#include "core/text.h"
#include "core/winpath.h"
#include "history/kinds.h"
#include "storage/protection.h"

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <set>

namespace baseline {
namespace {

namespace winpath = core::winpath;

constexpr std::string_view kReviewNote =
    "Only exact app-name folders in LocalAppData, Roaming AppData and ProgramData are matched. Shared "
    "publisher folders, documents, game saves elsewhere, services and installer registry records are not "
    "removed.";
constexpr std::string_view kTooBroad = "The application name is too broad for automatic folder matching.";
constexpr std::string_view kExpired = "review expired; scan leftovers again";
constexpr std::string_view kNotInReview = "folder is not part of this review";
constexpr std::string_view kChanged = "folder changed since review; scan again";
// These are the same three locations ScanAppLeftovers uses; each variable name also becomes the
// location type of a reviewed folder.
constexpr std::array<std::string_view, 3> kDataVariables = {"LOCALAPPDATA", "APPDATA", "ProgramData"};

// Both names are lower-cased with Unicode rules, so the comparison ignores case beyond ASCII.
bool SameName(std::string_view a, std::string_view b) {
    return core::UnicodeLower(a) == core::UnicodeLower(b);
}

} // namespace

// One removal under way: what it has done so far and the batch its files go into.
struct Software::Removal {
    bool permanent = false;
    // Read once per removal, so every check during one removal uses the same list.
    std::vector<std::string> protectedFolders;
    // Null for permanent removal; set only after the quarantine batch opens.
    std::unique_ptr<cleaner::QuarantineManager::Batch> batch;
    models::SoftwareCleanupResult result;
};

Software::Software(platform::Platform& platform, cleaner::QuarantineManager* quarantine,
                   ProtectedFoldersProvider protectedFolders, HistoryRecorder recorder)
    : m_platform(platform)
    , m_quarantine(quarantine)
    , m_protectedFolders(std::move(protectedFolders))
    , m_recorder(std::move(recorder)) {}

// The catalogue is updated only on success. Entries are added or overwritten but never dropped,
// and two apps whose name and publisher differ only by case share one key, with the later one
// kept.
core::Result<std::vector<models::InstalledApp>> Software::GetInstalledSoftware() {
    auto apps = GetInstalledApps(m_platform.registry);
    if (!apps)
        return apps;
    std::lock_guard lock(m_mutex);
    for (models::InstalledApp const& app : *apps)
        m_catalogue[SoftwareKey(app.name, app.publisher)] = app;
    return apps;
}

// The command must equal, byte for byte, the uninstall string of an app in a fresh inventory, and
// an empty command never matches, so a command that is not listed cannot be launched here.
core::Result<void> Software::LaunchUninstaller(std::string_view command) {
    auto apps = GetInstalledApps(m_platform.registry);
    if (!apps)
        return std::move(apps).error();
    bool const listed = !command.empty() && std::any_of(apps->begin(), apps->end(), [&](auto const& app) {
        return app.uninstallString == command;
    });
    if (!listed)
        return core::Error("the registered uninstaller changed; refresh installed apps");
    return LaunchVendorUninstaller(m_platform, command);
}

// Any listed app with the same name, ignoring case, blocks the request whatever its publisher or
// version; an inventory failure blocks it too.
core::Result<void> Software::AppAbsent(models::InstalledApp const& app) {
    auto apps = GetInstalledApps(m_platform.registry);
    if (!apps)
        return std::move(apps).error();
    for (models::InstalledApp const& listed : *apps) {
        if (SameName(listed.name, app.name))
            return core::Error(app.name +
                               " still appears in installed apps; finish its uninstaller, then verify again");
    }
    return core::Ok();
}

// If C:\ProgramData\Foo is a link leading to D:\Other\Foo, the canonical parent is D:\Other, which
// is not the base, so the folder is refused. The canonical path returned becomes the plan key.
core::Result<std::string> Software::ExactChild(std::string const& base, std::string_view name) {
    // Windows rewrites some names on the way ("Microsoft." is Microsoft, an 8.3 alias is its long name, a
    // link leads elsewhere): the folder acted on must be the name itself, directly inside the base.
    auto canonicalBase = storage::CanonicalPath(m_platform.files, base);
    auto canonical = storage::CanonicalPath(m_platform.files, winpath::Join(base, name));
    if (!canonicalBase || !canonical || !winpath::EqualFold(winpath::Parent(*canonical), *canonicalBase) ||
        !SameName(winpath::Base(*canonical), name))
        return core::Error("Folder could not be reviewed: " + winpath::Join(base, name));
    return std::move(*canonical);
}

core::Result<models::SoftwareLeftoverReview> Software::ReviewSoftwareLeftovers(std::string_view name,
                                                                               std::string_view publisher) {
    std::lock_guard lock(m_mutex);
    // Only an app seen by an earlier GetInstalledSoftware can be reviewed; it is copied because
    // the plan keeps its own copy of the app.
    auto const found = m_catalogue.find(SoftwareKey(name, publisher));
    if (found == m_catalogue.end())
        return core::Error("select an app from a fresh installed-app inventory first");
    models::InstalledApp const app = found->second;
    if (auto absent = AppAbsent(app); !absent)
        return std::move(absent).error();

    models::SoftwareLeftoverReview review;
    review.appName = app.name;
    review.notes.emplace_back(kReviewNote);
    // A name that is too broad gets a review with no folders and no token, and nothing is stored.
    if (!SafeDataName(app.name)) {
        review.notes.emplace_back(kTooBroad);
        return review;
    }

    Plan plan;
    plan.app = app;
    // The expiry is fixed when the review is made; removal compares it with the clock at that
    // time.
    plan.expiresUnixNanos = m_platform.clock.NowUnixNanos() + kReviewLifetimeNanos;
    std::vector<std::string> const protectedFolders =
        m_protectedFolders ? m_protectedFolders() : std::vector<std::string>{};
    for (std::string_view const variable : kDataVariables) {
        auto base = m_platform.environment.Get(variable);
        // A base that is not a plain drive path is skipped without a note.
        if (!base || !winpath::IsPlainDrivePath(*base))
            continue;
        std::string const candidate = winpath::Join(*base, app.name);
        // The protection check runs on the joined path before any file access, and again later on
        // the canonical path.
        if (storage::OverlapsProtectedPath(candidate, protectedFolders)) {
            review.notes.push_back("Protected folder skipped: " + candidate);
            continue;
        }
        auto info = m_platform.files.Lstat(candidate);
        // A folder that does not exist is skipped without a note; any other Lstat error is noted.
        if (!info && platform::IsMissing(info.error()))
            continue;
        if (!info || !info->isDir || info->IsReparsePoint()) {
            review.notes.push_back("Folder could not be reviewed: " + candidate);
            continue;
        }
        auto folder = ExactChild(*base, app.name);
        if (!folder) {
            review.notes.push_back(folder.error().Message());
            continue;
        }
        if (storage::OverlapsProtectedPath(*folder, protectedFolders)) {
            review.notes.push_back("Protected folder skipped: " + *folder);
            continue;
        }
        std::vector<LeftoverFile> files;
        // A failed walk, whether from a link, the file limit or a read error, is noted, and the
        // folder stays out of the plan.
        if (auto walked = SnapshotLeftover(m_platform.files, *folder, files); !walked) {
            review.notes.push_back(*folder + ": " + walked.error().Message());
            continue;
        }
        // A folder with no files is neither shown nor planned, so it can never be chosen for
        // removal.
        if (files.empty())
            continue;
        std::int64_t total = 0;
        for (LeftoverFile const& file : files)
            total += file.size;
        review.folders.push_back({*folder, total, core::formatBytes(total), std::string(variable)});
        // The plan is keyed by the same canonical path shown in review.folders, which the removal
        // request must send back exactly.
        plan.folders[*folder] = std::move(files);
    }

    // The token is 16 random bytes in hex; failing to draw them fails the review, and no plan is
    // stored.
    std::array<std::uint8_t, 16> random{};
    if (auto drawn = m_platform.crypto.RandomBytes(random); !drawn)
        return platform::ToError("draw a review token", drawn.error());
    std::string token = core::HexId(random);

    std::int64_t const now = m_platform.clock.NowUnixNanos();
    // Expired plans are removed only here, when a new review is about to be stored; the ones still
    // live count toward kMaxActiveReviews.
    std::erase_if(m_plans, [&](auto const& entry) { return entry.second.expiresUnixNanos <= now; });
    if (m_plans.size() >= kMaxActiveReviews)
        return core::Error("too many active reviews; wait 15 minutes or restart Kelmira");
    // The plan is stored even when it has no folders, so such a review still gets a token.
    m_plans[token] = std::move(plan);
    review.token = std::move(token);
    return review;
}

core::Result<models::SoftwareCleanupResult>
Software::RemoveReviewedSoftwareLeftovers(std::string_view token, std::vector<std::string> const& folders,
                                          bool permanent) {
    std::lock_guard lock(m_mutex);
    // An expired token gets the same message as an unknown one, and its plan stays stored until
    // the next review removes it.
    auto const found = m_plans.find(std::string(token));
    if (found == m_plans.end() || found->second.expiresUnixNanos <= m_platform.clock.NowUnixNanos())
        return core::Error(std::string(kExpired));
    Plan const& plan = found->second;
    // Checked again, so an app reinstalled after the review stops the removal.
    if (auto absent = AppAbsent(plan.app); !absent)
        return std::move(absent).error();
    if (folders.empty() || folders.size() > 3)
        return core::Error("select between one and three reviewed folders");

    Removal removal;
    removal.permanent = permanent;
    removal.protectedFolders = m_protectedFolders ? m_protectedFolders() : std::vector<std::string>{};
    std::set<std::string> named;
    for (std::string const& folder : folders) {
        // Each folder must be a plan key, compared exactly, and may be named only once; a repeat
        // is rejected.
        if (!plan.folders.contains(folder) || !named.insert(folder).second)
            return core::Error(std::string(kNotInReview));
        // The folder must still be the application's exact name in its data location, as at the review.
        auto canonical = storage::CanonicalPath(m_platform.files, folder);
        // The canonical path must still equal the planned path byte for byte.
        if (!canonical || *canonical != folder || !SameName(winpath::Base(folder), plan.app.name))
            return core::Error(std::string(kChanged));
        if (storage::OverlapsProtectedPath(folder, removal.protectedFolders))
            return core::Error("folder is protected");
        std::vector<LeftoverFile> now;
        // The whole tree is walked again; any difference in files, order, size or time rejects the
        // request before anything is touched.
        if (auto walked = SnapshotLeftover(m_platform.files, folder, now); !walked)
            return std::move(walked).error();
        if (!UnchangedFiles(plan.folders.at(folder), now))
            return core::Error(std::string(kChanged));
    }
    // Checked before the token is spent, so the caller can try again with permanent removal.
    if (!permanent && m_quarantine == nullptr)
        return core::Error("quarantine is unavailable; choose permanent removal or restart Kelmira");

    // The token is spent from here on, whatever follows.
    Plan const spent = std::move(found->second);
    m_plans.erase(found);

    // The batch id also serves as the recovery reference in the history entry.
    std::string const batchId = core::MakeTimeId("uninstall", m_platform.clock.UniqueUnixNanos());
    if (!permanent) {
        std::int64_t const now = m_platform.clock.NowUnixNanos();
        auto batch = m_quarantine->OpenBatch(
            batchId, core::Timestamp::FromUnixNanos(now, m_platform.clock.LocalOffsetSeconds(now)));
        // A batch that fails to open ends the call with the token already spent and nothing
        // removed.
        if (!batch)
            return std::move(batch).error();
        removal.batch = std::move(*batch);
        removal.result.batchId = batchId;
    }
    // Folders are handled in request order; per-file problems collect in result.errors and do not
    // stop the rest.
    for (std::string const& folder : folders)
        RemoveFolder(removal, folder, spent.folders.at(folder));
    // A failed Finish is reported as an error, but the result of the moves is still returned.
    if (removal.batch) {
        if (auto finished = removal.batch->Finish(); !finished)
            removal.result.errors.push_back("Recovery record could not be completed (its journal keeps every "
                                            "moved file): " +
                                            finished.error().Message());
    }

    models::SoftwareCleanupResult& result = removal.result;
    // `moved` is true only when at least one file went to quarantine; permanent entries carry an
    // empty batch id.
    bool const moved = !permanent && result.removedFiles > 0;
    auto entry = history::NewEntry(
        history::kinds::LeftoverClean, history::NewId(history::kinds::LeftoverClean, m_platform.clock),
        std::string(permanent ? "Permanently removed" : "Moved to recovery") + " " +
            std::to_string(result.removedFiles) + " leftover files for " + spent.app.name,
        core::formatBytes(result.bytes) + "; " + std::to_string(result.errors.size()) + " errors", moved,
        permanent ? std::string() : batchId);
    // A history failure is added to the errors; the removal already done stands.
    if (m_recorder) {
        if (auto recorded = m_recorder(entry); !recorded)
            result.errors.push_back("History record failed: " + recorded.error().Message());
    }
    return result;
}

void Software::RemoveFolder(Removal& removal, std::string const& folder,
                            std::vector<LeftoverFile> const& files) {
    // Every recorded file starts out pending and is removed from it when met during the walk;
    // whatever is left afterwards is reported as changed or unavailable.
    std::map<std::string, LeftoverFile const*> pending;
    for (LeftoverFile const& file : files)
        pending[file.path] = &file;
    models::SoftwareCleanupResult& result = removal.result;

    // Depth first through held folders: each folder is opened once, refused if it has become a link, and
    // every file is acted on relative to it. A file nobody reviewed is left where it is.
    std::function<void(platform::IFolder&, std::string const&)> process = [&](platform::IFolder& held,
                                                                              std::string const& path) {
        std::vector<platform::FileInfo> entries;
        (void)held.List([&](platform::FileInfo const& entry) {
            entries.push_back(entry);
            return true;
        });
        for (platform::FileInfo const& entry : entries) {
            std::string const child = path + "\\" + entry.name;
            // A sub-folder is processed before the attempt to remove it, and it goes only once it
            // is empty, so a folder still holding unreviewed or failed files stays.
            if (entry.isDir && !entry.IsReparsePoint()) {
                if (auto sub = held.OpenFolder(entry.name))
                    process(**sub, child);
                (void)held.RemoveEmptyDirectory(entry.name); // only an emptied folder goes
                continue;
            }
            // A file that is not in the recording, such as one created after the review, is left
            // in place.
            auto const recorded = pending.find(child);
            if (recorded == pending.end())
                continue;
            LeftoverFile const& file = *recorded->second;
            pending.erase(recorded);
            if (entry.IsReparsePoint() || storage::OverlapsProtectedPath(child, removal.protectedFolders)) {
                result.errors.push_back("Protected or redirected: " + child);
                continue;
            }
            // The file is checked against the recording again at the moment of action: a file
            // recorded at 100 bytes that now has 120 is reported and kept.
            if (entry.isDir || static_cast<std::int64_t>(entry.sizeBytes) != file.size ||
                entry.lastWriteUnixNanos != file.modifiedUnixNanos) {
                result.errors.push_back("Changed or unavailable: " + child);
                continue;
            }
            if (removal.permanent) {
                if (auto deleted = cleaner::DeleteHeldFile(held, entry); !deleted) {
                    result.errors.push_back(child + ": " + deleted.error().text);
                    continue;
                }
            } else {
                // The file is staged relative to the held folder under kLeftoverRuleId.
                auto staged = removal.batch->Stage(kLeftoverRuleId, held, path, entry);
                if (!staged) {
                    result.errors.push_back(child + ": " + staged.error().Message());
                    continue;
                }
            }
            // The recorded size is counted, which at this point equals the file's current size.
            result.removedFiles += 1;
            result.bytes += file.size;
        }
    };

    auto held = cleaner::OpenHeldFolder(m_platform.files, folder);
    // When the root cannot be opened, every recorded file is reported and nothing is touched.
    if (!held) {
        for (LeftoverFile const& file : files)
            result.errors.push_back("Protected or redirected: " + file.path);
        return;
    }
    process(**held, folder);
    // The root handle is released before the root folder itself is removed through its parent.
    held->reset();
    for (LeftoverFile const& file : files) {
        if (pending.contains(file.path))
            result.errors.push_back("Changed or unavailable: " + file.path);
    }
    // The root goes only if it is now empty; a failure to remove it is ignored.
    if (auto parent = cleaner::OpenHeldFolder(m_platform.files, winpath::Parent(folder)))
        (void)(*parent)->RemoveEmptyDirectory(winpath::Base(folder));
}

// Forwards to the read-only scan; it uses neither the catalogue nor a review token.
std::vector<models::AppLeftoverFolder> Software::ScanAppLeftovers(std::string_view name,
                                                                  std::string_view publisher) {
    return baseline::ScanAppLeftovers(m_platform, name, publisher);
}

} // namespace baseline
