// The cleanup engine: previews of what the rules would remove, the removal itself (deleted or moved into
// quarantine), the composite cleanups, the recycle bin, and the quarantine operations with their history
// entries. It never trusts what the page sends back: every item is checked again against its rule and
// every path below it against the same safety tests as the preview, with the protected folders read once
// per preview or run. Links and junctions are never followed, when sizing or when removing.
//
// The engine takes no lock of its own and neither takes the maintenance gate nor looks at the recording
// state: the operation table does both, as the cleanup area declares (cleaner/operations.cpp). Every
// method may be called from any thread; the removing ones must be serialised by the gate.
#pragma once

#include "cleaner/quarantine.h"
#include "core/result.h"
#include "models/cleanup.h"
#include "models/history.h"
#include "platform/platform.h"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace cleaner {

// Lower-case executable names ("chrome.exe") of the processes running when the set was taken.
using RunningSet = std::set<std::string>;

class Engine {
public:
    // The protected folders as Settings holds them now; asked once per preview or run (and by BlockedPath).
    using ProtectedFoldersProvider = std::function<std::vector<std::string>()>;
    // Rules beyond the built-in ones (the per-profile browser cache rules); asked once per run.
    using AdditionalRulesProvider = std::function<std::vector<models::CleanRule>()>;
    // Records one history entry; a failure to record is the recorder's to ignore.
    using HistoryRecorder = std::function<void(models::ActionHistoryEntry const&)>;
    // The current timer interval in milliseconds, 0 when unknown.
    using TimerReading = std::function<double()>;

    // Any provider may be empty (no protected folders, no additional rules, nothing recorded).
    // `quarantine` may be null: items that would be quarantined are then left in place. `platform` and
    // `quarantine` must outlive the engine.
    Engine(platform::Platform& platform, ProtectedFoldersProvider protectedFolders,
           AdditionalRulesProvider additionalRules, QuarantineManager* quarantine, HistoryRecorder recorder);

    // ---- Building blocks, also used by other packages and by tests ----

    // The running-process set. Fails with "could not check running applications: <why>".
    core::Result<RunningSet> RunningProcesses();
    // True when the path must never be touched: it or a folder above it is a link or junction, it cannot
    // be brought to its canonical form (a relative path, a name Windows would alter, a device name), it is
    // a system location, or it overlaps a protected folder.
    bool BlockedPath(std::string_view path);
    // The rules offered to the user: the built-in ones but the two single-profile browser rules, then the
    // additional ones.
    std::vector<models::CleanRule> OfferedRules();
    // Lists, for each rule in order and each target in order, the entries directly inside the target in
    // name order, with their sizes (a folder's regular files, skipping blocked and excluded parts and never
    // entering a link). A rule with a running program contributes nothing and names the program in
    // `blockedProcesses`. Never fails: what cannot be read only makes the preview smaller.
    models::CleanScanResult ScanPreview(std::vector<models::CleanRule> const& rules,
                                        RunningSet const& running);
    // Removes the items: in "quarantine" mode the items of rules that support it go into one new batch,
    // everything else is deleted. Each item must name a known rule and lie directly inside one of its
    // targets (or be its single-file target); every path is checked again. Per-file problems are counted
    // and listed in the result.
    core::Result<models::CleanExecutionResult>
    ExecuteCleanWithMode(std::vector<models::CleanScanItem> const& items, RunningSet const& running,
                         models::CleanupMode mode);

    // ---- Operations, in the form the cleanup area binds them (its policies: gate, recording refusal) ----

    // Paused while evidence is recorded. No gate: a preview may run beside a cleanup.
    core::Result<models::CleanScanResult> ScanCleanupPreview();
    core::Result<models::CleanScanResult> ScanSelectedRulesPreview(std::vector<std::string> const& ruleIds);

    // Gated, refused while evidence is recorded. Records one "CLEANUP" entry whatever the counts.
    core::Result<models::CleanExecutionResult>
    ExecuteCleanupWithMode(std::vector<models::CleanScanItem> const& items, models::CleanupMode mode);
    // The same with a recovery copy.
    core::Result<models::CleanExecutionResult>
    ExecuteCleanup(std::vector<models::CleanScanItem> const& items);
    // Gated, refused while evidence is recorded. Records a "CLEANUP" entry unless nothing at all was found.
    core::Result<models::CleanExecutionResult> QuickClean(std::vector<std::string> const& ruleIds);
    // Gated (QuickClean's gate), refused while evidence is recorded with its own sentence. `timer` may be
    // empty.
    core::Result<models::UnifiedOptimizationResult>
    RunUnifiedOptimization(std::vector<std::string> const& ruleIds, TimerReading const& timer);
    // Gated (recording stops it only through the gate). Records a "SHADER_RESET" entry.
    core::Result<models::CleanExecutionResult> ResetShaderCache(std::string_view vendor);

    // No gate, no recording check.
    core::Result<models::RecycleBinInfo> GetRecycleBinInfo();
    // Gated. Records a "CLEANUP" entry when the bin held something; returns the bin as it is afterwards.
    core::Result<models::RecycleBinInfo> EmptyRecycleBin();

    // Why the store given as null could not be opened; the quarantine operations then say so.
    void SetQuarantineUnavailableCause(core::Error cause);
    // No gate. Fails with "quarantine is unavailable: <cause>" when the store could not be opened.
    core::Result<models::QuarantineInfo> GetQuarantineInfo();
    // Gated. Records a "QUARANTINE_RESTORE" entry when at least one file came back.
    core::Result<models::RestoreResult> RestoreQuarantineBatch(std::string_view batchId);
    // Gated. Records a "QUARANTINE_PURGE" entry on success.
    core::Result<std::int64_t> PurgeQuarantineBatch(std::string_view batchId);

private:
    struct Run;
    struct ResolvedTargets;
    struct CheckedTarget;

    std::vector<std::string> ProtectedFolders();
    // BlockedPath with the protected folders already read.
    bool BlockedPath(std::string_view path, std::vector<std::string> const& protectedFolders);
    // BlockedPath of a path already in canonical form; `linksChecked` when no folder above it can be a
    // link (its held folder is still where it was checked), leaving the path itself to the caller.
    bool BlockedCanonical(std::string const& canonical, bool linksChecked,
                          std::vector<std::string> const& protectedFolders);
    // The held folder's final path, read back from its handle, is still `path`.
    static bool StillWhereChecked(platform::IFolder& folder, std::string const& path);
    CheckedTarget CheckTarget(std::string const& target);
    bool BlockedEntryOfChecked(CheckedTarget const& target, std::string const& path,
                               platform::FileInfo const& entry,
                               std::vector<std::string> const& protectedFolders);
    bool BlockedEntry(std::string const& parent, platform::FileInfo const& entry,
                      std::vector<std::string> const& protectedFolders);
    // A child of `parent` that no cleanup touches; `byName` when the folder's children can be checked by
    // name alone (storage::ChildrenCheckedByName).
    bool BlockedChild(std::string const& parent, bool byName, platform::FileInfo const& entry,
                      std::vector<std::string> const& protectedFolders);
    std::int64_t FolderBytes(std::string const& folder, models::CleanRule const& rule,
                             std::vector<std::string> const& protectedFolders);
    std::vector<models::CleanRule> RuleDictionary();
    std::optional<std::string> Approve(models::CleanScanItem const& item, models::CleanRule const* rule,
                                       std::vector<models::CleanRule> const& dictionary,
                                       ResolvedTargets& resolved);
    // The run's batch, opened on first use.
    core::Result<QuarantineManager::Batch*> RunBatch(Run& run);
    // Stages the file `entry` of the held folder `folder` into the run's batch; a failure is counted and
    // listed with `errorPrefix` before it.
    bool QuarantineFile(Run& run, platform::IFolder& folder, std::string const& folderPath,
                        platform::FileInfo const& entry, models::CleanRule const& rule,
                        std::string_view errorPrefix);
    // Stages the files of the subfolder `entry` of `folder`, depth first, through held folders, then
    // removes each folder it emptied.
    void QuarantineFolder(Run& run, platform::IFolder& folder, std::string const& folderPath,
                          platform::FileInfo const& entry, models::CleanRule const& rule);
    // Deletes the entry `entry` of the held folder `folder` and, for a folder, what it holds, then the
    // folders it emptied. Links are skipped, never followed.
    void DeleteItem(Run& run, platform::IFolder& folder, std::string const& folderPath,
                    platform::FileInfo const& entry, models::CleanRule const& rule);
    // The held folder an item's path lies in, opened and checked once for a run of items in one folder.
    platform::IFolder* ItemFolder(Run& run, std::string const& folderPath);
    // A rule target in its canonical form, unless it is or lies behind a link (then nothing there counts).
    std::optional<std::string> UsableTarget(std::string const& target);
    models::CleanExecutionResult FreshResult();
    core::Error QuarantineUnavailable() const;
    core::Timestamp Now();
    void Record(models::ActionHistoryEntry const& entry);

    platform::Platform& m_platform;
    ProtectedFoldersProvider m_protectedFolders;
    AdditionalRulesProvider m_additionalRules;
    QuarantineManager* m_quarantine;
    std::optional<core::Error> m_quarantineCause; // set once at start, before any operation runs
    HistoryRecorder m_recorder;
};

} // namespace cleaner
