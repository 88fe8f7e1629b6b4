#include "cleaner/engine.h"

#include "cleaner/recycle_bin.h"
#include "cleaner/rules.h"
#include "cleaner/tree.h"
#include "core/ids.h"
#include "core/size_text.h"
#include "core/text.h"
#include "core/winpath.h"
#include "history/kinds.h"
#include "storage/protection.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>

namespace cleaner {
namespace {

namespace winpath = core::winpath;

std::vector<std::string> const& Patterns(models::CleanRule const& rule) {
    static std::vector<std::string> const none;
    return rule.excludePatterns ? *rule.excludePatterns : none;
}

std::vector<std::string> const& Targets(models::CleanRule const& rule) {
    static std::vector<std::string> const none;
    return rule.targetPaths ? *rule.targetPaths : none;
}

// The first of the rule's programs that runs, as the rule writes it; empty when none does.
std::string RunningProgram(models::CleanRule const& rule, RunningSet const& running) {
    if (!rule.associatedProcessNames)
        return {};
    for (auto const& name : *rule.associatedProcessNames) {
        if (running.contains(core::AsciiLower(name)))
            return name;
    }
    return {};
}

std::string CleanupSummary(std::string_view prefix, models::CleanExecutionResult const& result) {
    return std::string(prefix) + "Cleaned " + std::to_string(result.filesDeleted + result.filesQuarantined) +
           " files (" + core::formatBytes(result.reclaimedBytes) + " reclaimed, " +
           core::formatBytes(result.quarantinedBytes) + " quarantined)";
}

} // namespace

// The state of one execution: its result, its batch and the problems met, in order.
struct Engine::Run {
    models::CleanExecutionResult result;
    std::string batchId;
    std::unique_ptr<QuarantineManager::Batch> batch; // opened by the first file to quarantine
    std::vector<std::string> errors;
    std::string folderPath;                    // the folder the last item lay in,
    std::unique_ptr<platform::IFolder> folder; // held, so that items of one folder open it once
    std::vector<std::string> protectedFolders; // read once for the whole run
};

// Rule targets resolved once for a whole run or restore: each of thousands of items would otherwise resolve
// every rule's targets again. What an item's own path resolves to is still checked per item, and every
// change goes through a held folder that is checked when opened.
struct Engine::ResolvedTargets {
    std::unordered_map<std::string, std::string> canonical;
    std::unordered_map<std::string, std::optional<std::string>> usable;

    std::string const& Canonical(platform::IFileSystem& files, std::string const& target) {
        auto found = canonical.find(target);
        if (found == canonical.end()) {
            auto resolved = storage::CanonicalPath(files, target);
            found = canonical.emplace(target, resolved ? *resolved : winpath::Clean(target)).first;
        }
        return found->second;
    }

    std::optional<std::string> const& Usable(Engine& engine, std::string const& target) {
        auto found = usable.find(target);
        if (found == usable.end())
            found = usable.emplace(target, engine.UsableTarget(target)).first;
        return found->second;
    }
};

Engine::Engine(platform::Platform& platform, ProtectedFoldersProvider protectedFolders,
               AdditionalRulesProvider additionalRules, QuarantineManager* quarantine,
               HistoryRecorder recorder)
    : m_platform(platform)
    , m_protectedFolders(std::move(protectedFolders))
    , m_additionalRules(std::move(additionalRules))
    , m_quarantine(quarantine)
    , m_recorder(std::move(recorder)) {}

core::Timestamp Engine::Now() {
    std::int64_t const now = m_platform.clock.NowUnixNanos();
    return core::Timestamp::FromUnixNanos(now, m_platform.clock.LocalOffsetSeconds(now));
}

void Engine::Record(models::ActionHistoryEntry const& entry) {
    if (m_recorder)
        m_recorder(entry);
}

std::vector<std::string> Engine::ProtectedFolders() {
    return m_protectedFolders ? m_protectedFolders() : std::vector<std::string>{};
}

core::Result<RunningSet> Engine::RunningProcesses() {
    auto snapshot = m_platform.processes.Snapshot();
    if (!snapshot)
        return platform::ToError("could not check running applications", snapshot.error());
    RunningSet running;
    for (auto const& process : *snapshot) {
        if (!process.exeName.empty())
            running.insert(core::AsciiLower(process.exeName));
    }
    return running;
}

bool Engine::BlockedPath(std::string_view path) {
    return BlockedPath(path, ProtectedFolders());
}

bool Engine::BlockedPath(std::string_view path, std::vector<std::string> const& protectedFolders) {
    auto& files = m_platform.files;
    auto& environment = m_platform.environment;
    std::string const lexical = winpath::Clean(path);
    // The path as written is tested for links before it is resolved: the canonical form follows them.
    if (!winpath::IsAbs(lexical) || storage::HasReparseAncestor(files, environment, lexical))
        return true;
    // Windows drops trailing dots and expands short names, so "Documents." names Documents without
    // matching it as text; only the canonical form can be trusted with the lexical tests below.
    auto canonical = storage::CanonicalPath(files, lexical);
    if (!canonical)
        return true;
    for (std::string const& form : {lexical, *canonical}) {
        if (storage::IsSystemProtectedPath(environment, form) ||
            storage::OverlapsProtectedPath(form, protectedFolders))
            return true;
    }
    return false;
}

bool Engine::BlockedCanonical(std::string const& canonical, bool linksChecked,
                              std::vector<std::string> const& protectedFolders) {
    if (!linksChecked && storage::HasReparseAncestor(m_platform.files, m_platform.environment, canonical))
        return true;
    return storage::IsSystemProtectedPath(m_platform.environment, canonical) ||
           storage::OverlapsProtectedPath(canonical, protectedFolders);
}

bool Engine::StillWhereChecked(platform::IFolder& folder, std::string const& path) {
    auto now = folder.Path();
    return now && winpath::EqualFold(winpath::Clean(*now), path);
}

// An entry listed inside a folder that already passed BlockedPath: a listing gives real long names, so
// the joined path is canonical once the name itself is one Windows would not alter.
bool Engine::BlockedEntry(std::string const& parent, platform::FileInfo const& entry,
                          std::vector<std::string> const& protectedFolders) {
    if (winpath::IsUnsafeName(entry.name) || IsLink(entry))
        return true;
    std::string const path = winpath::Join(parent, entry.name);
    return storage::IsSystemProtectedPath(m_platform.environment, path) ||
           storage::OverlapsProtectedPath(path, protectedFolders);
}

bool Engine::BlockedChild(std::string const& parent, bool byName, platform::FileInfo const& entry,
                          std::vector<std::string> const& protectedFolders) {
    if (byName)
        return winpath::IsUnsafeName(entry.name) || IsLink(entry) || storage::IsSystemItemName(entry.name);
    return BlockedEntry(parent, entry, protectedFolders);
}

std::int64_t Engine::FolderBytes(std::string const& folder, models::CleanRule const& rule,
                                 std::vector<std::string> const& protectedFolders) {
    std::vector<platform::FileInfo> entries;
    (void)m_platform.files.ListDir(folder, [&](platform::FileInfo const& entry) {
        entries.push_back(entry);
        return true;
    });
    // A folder that neither the Windows folder nor a protected folder comes near is checked per name only:
    // a Temp folder of 200,000 files costs no path built and compared per file.
    bool const byName = storage::ChildrenCheckedByName(m_platform.environment, folder, protectedFolders);
    std::int64_t total = 0;
    for (auto const& entry : entries) {
        if (BlockedChild(folder, byName, entry, protectedFolders) ||
            IsFileExcluded(entry.name, Patterns(rule)))
            continue;
        if (entry.isDir)
            total += FolderBytes(winpath::Join(folder, entry.name), rule, protectedFolders);
        else
            total += static_cast<std::int64_t>(entry.sizeBytes);
    }
    return total;
}

std::vector<models::CleanRule> Engine::OfferedRules() {
    std::vector<models::CleanRule> rules;
    for (auto& rule : GetStandardCleanRules(m_platform.environment)) {
        // The per-profile browser rules stand in for the two rules that know only the default profile.
        if (rule.id != "chrome_cache" && rule.id != "edge_cache")
            rules.push_back(std::move(rule));
    }
    if (m_additionalRules) {
        for (auto& rule : m_additionalRules())
            rules.push_back(std::move(rule));
    }
    return rules;
}

std::vector<models::CleanRule> Engine::RuleDictionary() {
    std::vector<models::CleanRule> rules = GetStandardCleanRules(m_platform.environment);
    if (m_additionalRules) {
        for (auto& rule : m_additionalRules()) {
            auto const same = std::find_if(rules.begin(), rules.end(),
                                           [&](auto const& known) { return known.id == rule.id; });
            if (same != rules.end())
                *same = std::move(rule);
            else
                rules.push_back(std::move(rule));
        }
    }
    return rules;
}

// A preview target held open once its own path has passed the link check, with its canonical form: each
// of its entries then costs no walk up the folders above it and no resolving of the whole path again.
struct Engine::CheckedTarget {
    std::unique_ptr<platform::IFolder> held; // null when the target did not pass: its entries are checked one
                                             // by one as before
    std::string canonical;
};

Engine::CheckedTarget Engine::CheckTarget(std::string const& target) {
    CheckedTarget checked;
    std::string const lexical = winpath::Clean(target);
    if (!winpath::IsAbs(lexical) ||
        storage::HasReparseAncestor(m_platform.files, m_platform.environment, lexical))
        return checked;
    auto canonical = storage::CanonicalPath(m_platform.files, lexical);
    if (!canonical)
        return checked;
    auto held = OpenHeldFolder(m_platform.files, lexical);
    if (!held)
        return checked;
    checked.held = std::move(*held);
    checked.canonical = std::move(*canonical);
    return checked;
}

// BlockedPath of `path`, the listed entry `entry` of a checked target that is still where it was checked:
// no folder above the entry is a link, so only the entry's own kind, as the listing describes it, can be
// one; the entry's canonical form is the target's with the entry's stored name, unless the name is one
// Windows would alter (which BlockedPath refuses).
bool Engine::BlockedEntryOfChecked(CheckedTarget const& target, std::string const& path,
                                   platform::FileInfo const& entry,
                                   std::vector<std::string> const& protectedFolders) {
    return BlockedEntry(target.canonical, entry, protectedFolders) ||
           storage::IsSystemProtectedPath(m_platform.environment, path) ||
           storage::OverlapsProtectedPath(path, protectedFolders);
}

models::CleanScanResult Engine::ScanPreview(std::vector<models::CleanRule> const& rules,
                                            RunningSet const& running) {
    models::CleanScanResult result;
    result.scannedAt = Now();
    std::set<std::string> blocked;
    auto& files = m_platform.files;
    // One reading for the whole preview: the settings are not copied again for every file sized.
    std::vector<std::string> const protectedFolders = ProtectedFolders();
    for (auto const& rule : rules) {
        if (std::string const program = RunningProgram(rule, running); !program.empty()) {
            blocked.insert(program);
            continue;
        }
        for (auto const& written : Targets(rule)) {
            // %TEMP% and the like may be written with 8.3 names: items carry the long names, which the user
            // knows and the execution's checks compare against.
            auto longTarget = files.LongPath(written);
            std::string const target = longTarget ? winpath::Clean(*longTarget) : written;
            auto targetInfo = files.Lstat(target);
            if (!targetInfo || !targetInfo->isDir)
                continue;
            // The listing describes each entry as Lstat would (links not followed): no second read per entry.
            std::vector<platform::FileInfo> entries;
            (void)files.ListDir(target, [&](platform::FileInfo const& entry) {
                entries.push_back(entry);
                return true;
            });
            CheckedTarget checked = CheckTarget(target);
            for (auto const& entry : entries) {
                std::string const path = winpath::Join(target, entry.name);
                bool const refused = checked.held && StillWhereChecked(*checked.held, target)
                                         ? BlockedEntryOfChecked(checked, path, entry, protectedFolders)
                                         : BlockedPath(path, protectedFolders);
                if (refused || IsFileExcluded(entry.name, Patterns(rule)))
                    continue;
                std::int64_t const size = entry.isDir ? FolderBytes(path, rule, protectedFolders)
                                                      : static_cast<std::int64_t>(entry.sizeBytes);
                models::CleanScanItem item;
                item.ruleId = rule.id;
                item.ruleName = rule.name;
                item.path = path;
                item.sizeBytes = size;
                item.isQuarantinable = rule.supportsQuarantine;
                result.items.push_back(std::move(item));
                result.totalCandidateBytes += size;
                result.candidateCount += 1;
                (rule.supportsQuarantine ? result.quarantinableBytes : result.reclaimableBytes) += size;
            }
        }
    }
    if (!blocked.empty())
        result.blockedProcesses = std::vector<std::string>(blocked.begin(), blocked.end());
    return result;
}

core::Result<models::CleanScanResult> Engine::ScanCleanupPreview() {
    auto running = RunningProcesses();
    if (!running)
        return std::move(running).error();
    std::vector<models::CleanRule> rules;
    for (auto& rule : OfferedRules()) {
        if (!rule.isTroubleshootingOnly)
            rules.push_back(std::move(rule));
    }
    return ScanPreview(rules, *running);
}

core::Result<models::CleanScanResult>
Engine::ScanSelectedRulesPreview(std::vector<std::string> const& ruleIds) {
    auto running = RunningProcesses();
    if (!running)
        return std::move(running).error();
    std::set<std::string> wanted;
    for (auto const& id : ruleIds)
        wanted.insert(core::AsciiLower(id));
    std::vector<models::CleanRule> rules;
    for (auto& rule : OfferedRules()) {
        if (!rule.isTroubleshootingOnly && wanted.contains(core::AsciiLower(rule.id)))
            rules.push_back(std::move(rule));
    }
    return ScanPreview(rules, *running);
}

// The item's path in canonical form when it may be removed under its rule; nothing otherwise. The page's
// list is as old as the preview and may have been edited: the path must be written the way Windows reads
// it, sit directly inside one of the rule's own targets (or be its single-file target), and be no rule's
// target folder itself.
std::optional<std::string> Engine::Approve(models::CleanScanItem const& item, models::CleanRule const* rule,
                                           std::vector<models::CleanRule> const& dictionary,
                                           ResolvedTargets& resolved) {
    auto& files = m_platform.files;
    if (rule == nullptr || !winpath::IsAbs(item.path))
        return std::nullopt;
    if (IsFileExcluded(winpath::Base(item.path), Patterns(*rule)))
        return std::nullopt;
    // CanonicalPath refuses "..", trailing dots and device names; a path that resolves elsewhere (through
    // a link) is not the path that was previewed.
    auto canonical = storage::CanonicalPath(files, item.path);
    if (!canonical || !winpath::EqualFold(*canonical, winpath::Clean(item.path)))
        return std::nullopt;
    // Another rule's target is never an item of this one, whatever the folders' nesting.
    for (auto const& other : dictionary) {
        if (&other == rule)
            continue;
        for (auto const& target : Targets(other)) {
            if (winpath::EqualFold(*canonical, resolved.Canonical(files, target)))
                return std::nullopt;
        }
    }
    std::string const parent = winpath::Parent(*canonical);
    for (auto const& target : Targets(*rule)) {
        // A target that is (or lies behind) a link leads somewhere the rule never meant: the preview lists
        // nothing there, and nothing there is approved.
        auto const& usable = resolved.Usable(*this, target);
        if (!usable)
            continue;
        std::string const& base = *usable;
        if (winpath::EqualFold(parent, base) && !winpath::EqualFold(*canonical, base))
            return *canonical;
        if (winpath::EqualFold(*canonical, base)) {
            auto info = files.Lstat(base);
            if (info && !info->isDir && !info->IsReparsePoint())
                return *canonical;
        }
    }
    return std::nullopt;
}

std::optional<std::string> Engine::UsableTarget(std::string const& target) {
    std::string const cleaned = winpath::Clean(target);
    if (!winpath::IsAbs(cleaned) ||
        storage::HasReparseAncestor(m_platform.files, m_platform.environment, cleaned))
        return std::nullopt;
    auto resolved = storage::CanonicalPath(m_platform.files, cleaned);
    return resolved ? *resolved : cleaned;
}

models::CleanExecutionResult Engine::FreshResult() {
    models::CleanExecutionResult result;
    result.executionTime = Now();
    result.actionLogId = core::MakeTimeId("action", m_platform.clock.UniqueUnixNanos());
    return result;
}

core::Result<QuarantineManager::Batch*> Engine::RunBatch(Run& run) {
    if (!run.batch) {
        auto opened = m_quarantine->OpenBatch(run.batchId, run.result.executionTime);
        if (!opened)
            return std::move(opened).error();
        run.batch = std::move(*opened);
    }
    return run.batch.get();
}

bool Engine::QuarantineFile(Run& run, platform::IFolder& folder, std::string const& folderPath,
                            platform::FileInfo const& entry, models::CleanRule const& rule,
                            std::string_view errorPrefix) {
    auto batch = RunBatch(run);
    auto staged = batch ? (*batch)->Stage(rule.id, folder, folderPath, entry)
                        : core::Result<models::QuarantineItem>(batch.error());
    if (!staged) {
        run.result.filesSkipped += 1;
        run.errors.push_back(std::string(errorPrefix) + staged.error().Message());
        return false;
    }
    run.result.quarantinedBytes += staged->sizeBytes;
    run.result.filesQuarantined += 1;
    return true;
}

namespace {

// A held folder's entries, or the sentence that says why they could not be read.
core::Result<std::vector<platform::FileInfo>> Entries(platform::IFolder& folder, std::string const& path) {
    std::vector<platform::FileInfo> entries;
    auto listed = folder.List([&](platform::FileInfo const& entry) {
        entries.push_back(entry);
        return true;
    });
    if (!listed)
        return platform::ToError("list " + path, listed.error());
    return entries;
}

} // namespace

void Engine::QuarantineFolder(Run& run, platform::IFolder& folder, std::string const& folderPath,
                              platform::FileInfo const& entry, models::CleanRule const& rule) {
    std::string const path = winpath::Join(folderPath, entry.name);
    auto child = folder.OpenFolder(entry.name);
    auto entries = child ? Entries(**child, path) : platform::ToError("list " + path, child.error());
    if (!entries) {
        run.errors.push_back(entries.error().Message());
        run.result.filesSkipped += 1;
        return;
    }
    bool const byName = storage::ChildrenCheckedByName(m_platform.environment, path, run.protectedFolders);
    for (auto const& item : *entries) {
        if (BlockedChild(path, byName, item, run.protectedFolders) ||
            IsFileExcluded(item.name, Patterns(rule))) {
            run.result.filesSkipped += 1;
            continue;
        }
        if (item.isDir)
            QuarantineFolder(run, **child, path, item, rule);
        else
            (void)QuarantineFile(run, **child, path, item, rule, "");
    }
    child->reset();
    // Emptied folders go too, innermost first, so a later scan does not list what was cleaned as empty
    // folders; one that still holds a skipped file stays.
    (void)folder.RemoveEmptyDirectory(entry.name);
}

void Engine::DeleteItem(Run& run, platform::IFolder& folder, std::string const& folderPath,
                        platform::FileInfo const& entry, models::CleanRule const& rule) {
    std::string const path = winpath::Join(folderPath, entry.name);
    if (IsLink(entry)) {
        // A junction or link is never followed, and never removed in place of what it points to.
        run.result.filesSkipped += 1;
        return;
    }
    if (entry.isDir) {
        auto child = folder.OpenFolder(entry.name);
        auto entries = child ? Entries(**child, path) : platform::ToError("list " + path, child.error());
        if (!entries) {
            run.errors.push_back(entries.error().Message());
            run.result.filesSkipped += 1;
            return;
        }
        bool const byName =
            storage::ChildrenCheckedByName(m_platform.environment, path, run.protectedFolders);
        for (auto const& item : *entries) {
            if (BlockedChild(path, byName, item, run.protectedFolders) ||
                IsFileExcluded(item.name, Patterns(rule))) {
                run.result.filesSkipped += 1;
                continue;
            }
            DeleteItem(run, **child, path, item, rule);
        }
        child->reset();
        (void)folder.RemoveEmptyDirectory(entry.name);
        return;
    }
    // Read-only junk (an installer's leftovers often are) is deleted like any other file; the flag is
    // cleared on the file itself, through the held folder, never through a link.
    if (auto deleted = DeleteHeldFile(folder, entry); !deleted) {
        run.result.filesSkipped += 1;
        run.errors.push_back(platform::ToError("Delete failed for " + path, deleted.error()).Message());
        return;
    }
    run.result.reclaimedBytes += static_cast<std::int64_t>(entry.sizeBytes);
    run.result.filesDeleted += 1;
}

platform::IFolder* Engine::ItemFolder(Run& run, std::string const& folderPath) {
    if (run.folder && winpath::EqualFold(run.folderPath, folderPath))
        return run.folder.get();
    run.folder.reset();
    auto held = OpenHeldFolder(m_platform.files, folderPath);
    if (!held)
        return nullptr;
    run.folder = std::move(*held);
    run.folderPath = folderPath;
    return run.folder.get();
}

core::Result<models::CleanExecutionResult>
Engine::ExecuteCleanWithMode(std::vector<models::CleanScanItem> const& items, RunningSet const& running,
                             models::CleanupMode mode) {
    Run run;
    run.result = FreshResult();
    run.batchId = core::MakeTimeId("batch", m_platform.clock.UniqueUnixNanos());
    run.protectedFolders = ProtectedFolders();
    std::vector<models::CleanRule> const dictionary = RuleDictionary();
    ResolvedTargets resolved;

    for (auto const& item : items) {
        auto const found = std::find_if(dictionary.begin(), dictionary.end(),
                                        [&](auto const& rule) { return rule.id == item.ruleId; });
        models::CleanRule const* rule = found == dictionary.end() ? nullptr : &*found;
        auto const approved = Approve(item, rule, dictionary, resolved);
        if (!approved) {
            run.result.filesSkipped += 1;
            run.errors.push_back("Path is not an approved cleanup target: " + item.path);
            continue;
        }
        bool const toQuarantine = rule->supportsQuarantine && mode == models::CleanupMode::Quarantine;
        if (toQuarantine && m_quarantine == nullptr) {
            run.result.filesSkipped += 1;
            run.errors.push_back("Quarantine is unavailable; file left unchanged");
            continue;
        }
        if (!RunningProgram(*rule, running).empty()) {
            run.result.filesSkipped += 1;
            continue;
        }
        // Approve gave the canonical form: resolving it again would give the same text.
        std::string const& path = *approved;
        std::string const folderPath = winpath::Parent(path);
        // Every held folder was opened right after its items' links were checked. While it is still where
        // its path says, none of the folders above the item can have become a link since: a folder holding
        // others cannot turn into a link in place, it would have to move away, taking the held folder's
        // path with it. Then only the item itself is left to check, through the held folder below.
        bool const unmoved = run.folder && winpath::EqualFold(run.folderPath, folderPath) &&
                             StillWhereChecked(*run.folder, folderPath);
        if (BlockedCanonical(path, unmoved, run.protectedFolders)) {
            run.result.filesSkipped += 1;
            continue;
        }
        // From here on the item is reached only through its held folder: a folder swapped for a junction
        // after the checks above leads nowhere.
        platform::IFolder* folder = ItemFolder(run, folderPath);
        if (folder == nullptr) {
            run.result.filesSkipped += 1;
            run.errors.push_back("Path is not an approved cleanup target: " + item.path);
            continue;
        }
        auto info = folder->Stat(winpath::Base(path));
        if (!info || (unmoved && IsLink(*info))) {
            run.result.filesSkipped += 1;
            continue;
        }
        if (toQuarantine && info->isDir && !IsLink(*info))
            QuarantineFolder(run, *folder, folderPath, *info, *rule);
        else if (toQuarantine)
            (void)QuarantineFile(run, *folder, folderPath, *info, *rule,
                                 "Quarantine failed for " + path + ": ");
        else
            DeleteItem(run, *folder, folderPath, *info, *rule);
    }
    run.folder.reset();

    if (run.batch) {
        if (auto saved = run.batch->Finish(); !saved)
            run.errors.push_back("Could not save quarantine manifest: " + saved.error().Message());
        if (!run.batch->Manifest().items.empty())
            run.result.quarantineBatchId = run.batchId;
    }
    if (!run.errors.empty())
        run.result.errors = std::move(run.errors);
    return std::move(run.result);
}

core::Result<models::CleanExecutionResult>
Engine::ExecuteCleanupWithMode(std::vector<models::CleanScanItem> const& items, models::CleanupMode mode) {
    auto running = RunningProcesses();
    if (!running)
        return std::move(running).error();
    auto result = ExecuteCleanWithMode(items, *running, mode);
    if (!result)
        return result;
    Record(history::NewEntry(history::kinds::Cleanup, result->actionLogId, CleanupSummary("", *result),
                             "Cleanup mode: " + std::string(models::CleanupModeName(mode)) + ". " +
                                 std::to_string(result->filesSkipped) +
                                 " files skipped. Recovery batch: " + result->quarantineBatchId,
                             result->filesQuarantined > 0, result->quarantineBatchId));
    return result;
}

core::Result<models::CleanExecutionResult>
Engine::ExecuteCleanup(std::vector<models::CleanScanItem> const& items) {
    return ExecuteCleanupWithMode(items, models::CleanupMode::Quarantine);
}

core::Result<models::CleanExecutionResult> Engine::QuickClean(std::vector<std::string> const& ruleIds) {
    auto running = RunningProcesses();
    if (!running)
        return std::move(running).error();
    std::set<std::string> wanted;
    for (auto const& id : ruleIds)
        wanted.insert(core::AsciiLower(id));
    std::vector<models::CleanRule> rules;
    for (auto& rule : GetStandardCleanRules(m_platform.environment)) {
        if (!rule.isTroubleshootingOnly && wanted.contains(core::AsciiLower(rule.id)))
            rules.push_back(std::move(rule));
    }
    models::CleanScanResult const preview = ScanPreview(rules, *running);

    platform::RecycleBinCounts bin;
    bool binEmptied = false;
    if (wanted.contains("recycle_bin")) {
        auto counts = m_platform.recycleBin.Query();
        if (counts && (counts->sizeBytes > 0 || counts->itemCount > 0)) {
            if (auto emptied = cleaner::EmptyRecycleBin(m_platform.recycleBin); !emptied)
                return core::Error::Wrap("could not empty Recycle Bin", emptied.error());
            bin = *counts;
            binEmptied = true;
        }
    }
    if (preview.items.empty() && !binEmptied)
        return FreshResult();

    models::CleanExecutionResult result;
    if (preview.items.empty()) {
        result = FreshResult();
    } else {
        auto executed = ExecuteCleanWithMode(preview.items, *running, models::CleanupMode::Quarantine);
        if (!executed)
            return executed;
        result = std::move(*executed);
    }
    result.reclaimedBytes += bin.sizeBytes;
    result.filesDeleted += bin.itemCount;
    Record(history::NewEntry(history::kinds::Cleanup, result.actionLogId, CleanupSummary("1-Click ", result),
                             "1-Click Quick Clean across " + std::to_string(ruleIds.size()) + " categories",
                             result.filesQuarantined > 0, result.quarantineBatchId));
    return result;
}

core::Result<models::UnifiedOptimizationResult>
Engine::RunUnifiedOptimization(std::vector<std::string> const& ruleIds, TimerReading const& timer) {
    models::UnifiedOptimizationResult result;
    result.timestamp = Now();
    std::vector<std::string> ids = ruleIds;
    if (ids.empty())
        ids = {"windows_temp", "user_temp", "system_logs", "crash_dumps", "recycle_bin"};
    auto cleaned = QuickClean(ids);
    if (cleaned) {
        result.cleanedBytes = cleaned->reclaimedBytes;
        result.cleanedFiles = cleaned->filesDeleted + cleaned->filesQuarantined;
    }
    if (double const resolution = timer ? timer() : 0.0; resolution > 0) {
        char text[32];
        std::snprintf(text, sizeof text, "%.2f ms", resolution);
        result.timerResolution = text;
    }
    if (!cleaned)
        return std::move(cleaned).error();
    result.message = "Cleanup completed; " + core::formatBytes(result.cleanedBytes) +
                     " reclaimed. Review selected-app RAM trimming in Gaming centre.";
    return result;
}

core::Result<models::CleanExecutionResult> Engine::ResetShaderCache(std::string_view vendor) {
    // A snapshot that fails only means no rule is held back by a running game.
    auto running = RunningProcesses();
    RunningSet const none;
    std::vector<models::CleanRule> rules;
    for (auto& rule : GetStandardCleanRules(m_platform.environment)) {
        if (rule.category != models::kCategoryShaderCache)
            continue;
        bool const matches =
            (winpath::EqualFold(vendor, "nvidia") && rule.id.find("nvidia") != std::string::npos) ||
            (winpath::EqualFold(vendor, "amd") && rule.id.find("amd") != std::string::npos) ||
            vendor == "all";
        if (matches)
            rules.push_back(std::move(rule));
    }
    RunningSet const& set = running ? *running : none;
    auto preview = ScanPreview(rules, set);
    auto result = ExecuteCleanWithMode(preview.items, set, models::CleanupMode::Quarantine);
    if (!result)
        return result;
    Record(history::NewEntry(history::kinds::ShaderReset, result->actionLogId,
                             "Troubleshooting: Reset " + std::string(vendor) + " shader cache (" +
                                 std::to_string(result->filesDeleted + result->filesQuarantined) + " files)",
                             "Games will rebuild shaders on next launch, causing initial compile stutters.",
                             result->filesQuarantined > 0, result->quarantineBatchId));
    return result;
}

core::Result<models::RecycleBinInfo> Engine::GetRecycleBinInfo() {
    return QueryRecycleBin(m_platform.recycleBin);
}

core::Result<models::RecycleBinInfo> Engine::EmptyRecycleBin() {
    auto before = QueryRecycleBin(m_platform.recycleBin);
    models::RecycleBinInfo const held = before ? *before : models::RecycleBinInfo{0, core::formatBytes(0), 0};
    if (auto emptied = cleaner::EmptyRecycleBin(m_platform.recycleBin); !emptied)
        return std::move(emptied).error();
    if (held.sizeBytes > 0 || held.numItems > 0) {
        Record(history::NewEntry(history::kinds::RecycleBinEmpty,
                                 history::NewId(history::kinds::RecycleBinEmpty, m_platform.clock),
                                 "Emptied Recycle Bin (" + held.sizeStr + ", " +
                                     std::to_string(held.numItems) + " items)",
                                 "Windows Recycle Bin emptied across all volumes"));
    }
    auto after = QueryRecycleBin(m_platform.recycleBin);
    return after ? *after : models::RecycleBinInfo{0, core::formatBytes(0), 0};
}

void Engine::SetQuarantineUnavailableCause(core::Error cause) {
    m_quarantineCause = std::move(cause);
}

core::Error Engine::QuarantineUnavailable() const {
    if (m_quarantineCause)
        return core::Error::Wrap("quarantine is unavailable", *m_quarantineCause);
    return core::Error("quarantine is unavailable");
}

core::Result<models::QuarantineInfo> Engine::GetQuarantineInfo() {
    if (m_quarantine == nullptr)
        return QuarantineUnavailable();
    return m_quarantine->Info();
}

core::Result<models::RestoreResult> Engine::RestoreQuarantineBatch(std::string_view batchId) {
    if (m_quarantine == nullptr)
        return QuarantineUnavailable();
    // A file goes back only into a folder its own rule cleans: a planted record naming any other place,
    // however it is written, restores nothing.
    std::vector<models::CleanRule> const dictionary = RuleDictionary();
    ResolvedTargets resolved;
    // Leftovers of an uninstalled application go back only into an application's own folder directly
    // inside one of the data locations the leftover review searches, and only from a leftover batch.
    std::vector<std::string> leftoverBases;
    if (batchId.starts_with("uninstall_")) {
        for (std::string_view const variable : {"LOCALAPPDATA", "APPDATA", "ProgramData"}) {
            if (auto value = m_platform.environment.Get(variable);
                value && winpath::IsPlainDrivePath(*value)) {
                if (auto base = UsableTarget(*value))
                    leftoverBases.push_back(*base);
            }
        }
    }
    auto const scope = [&](models::QuarantineItem const& item, std::string const& original) {
        if (item.ruleId == kAppLeftoversRuleId) {
            return std::any_of(leftoverBases.begin(), leftoverBases.end(), [&](std::string const& base) {
                auto const relative = winpath::Rel(base, original);
                return relative && relative->find('\\') != std::string::npos && !relative->starts_with("..");
            });
        }
        auto const rule = std::find_if(dictionary.begin(), dictionary.end(),
                                       [&](auto const& known) { return known.id == item.ruleId; });
        if (rule == dictionary.end())
            return false;
        for (auto const& target : Targets(*rule)) {
            if (auto const& base = resolved.Usable(*this, target); base && winpath::IsInside(original, *base))
                return true;
        }
        return false;
    };
    auto restored = m_quarantine->RestoreBatch(batchId, scope);
    if (restored && restored->count > 0) {
        Record(history::NewEntry(history::kinds::QuarantineRestore,
                                 history::NewId(history::kinds::QuarantineRestore, m_platform.clock),
                                 "Restored " + std::to_string(restored->count) + " files (" +
                                     core::formatBytes(restored->bytesRestored) + ") from quarantine",
                                 "Batch ID: " + std::string(batchId)));
    }
    return restored;
}

core::Result<std::int64_t> Engine::PurgeQuarantineBatch(std::string_view batchId) {
    if (m_quarantine == nullptr)
        return QuarantineUnavailable();
    auto purged = m_quarantine->PurgeBatch(batchId);
    if (!purged)
        return std::move(purged).error();
    // What was destroyed is recorded even when some files stay behind.
    if (purged->problems.empty() || purged->bytesRemoved > 0) {
        Record(history::NewEntry(history::kinds::QuarantinePurge,
                                 history::NewId(history::kinds::QuarantinePurge, m_platform.clock),
                                 "Permanently purged " + core::formatBytes(purged->bytesRemoved) +
                                     " from quarantine",
                                 "Batch ID: " + std::string(batchId)));
    }
    if (!purged->problems.empty())
        return core::Error(std::to_string(purged->filesLeft) +
                           " files could not be deleted and stay in the recovery batch (" +
                           core::formatBytes(purged->bytesRemoved) +
                           " purged); try again: " + purged->problems.front());
    return purged->bytesRemoved;
}

} // namespace cleaner
