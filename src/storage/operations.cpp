#include "storage/operations.h"

#include "core/size_text.h"
#include "core/winpath.h"
#include "history/kinds.h"
#include "operations/policy.h"

namespace storage {

using operations::Policy;

namespace {

constexpr int kDuplicateGroups = 40;

} // namespace

StorageOperations::StorageOperations(platform::Platform& platform, PreferencesProvider preferences,
                                     RecordingState recording, HistoryRecorder recorder)
    : m_platform(platform)
    , m_preferences(std::move(preferences))
    , m_recording(std::move(recording))
    , m_recorder(std::move(recorder))
    , m_explorer(platform.files, platform.environment, platform.clock)
    , m_finders(platform.files, platform.environment, platform.clock, platform.crypto)
    , m_snapshots(platform.files, platform.crypto, platform.clock, platform.environment) {}

void StorageOperations::Register(operations::Registry& registry) {
    using Self = StorageOperations;
    registry.Bind("ScanStorageExplorer", *this, &Self::ScanStorageExplorer,
                  Policy::PausedWhileRecording(operations::kStorageScanPaused));
    registry.Bind("ExpandStorageFolder", *this, &Self::ExpandStorageFolder, Policy::Free());
    registry.Bind("GetStorageScanProgress", *this, &Self::GetStorageScanProgress, Policy::Free());
    registry.Bind("CancelStorageScan", *this, &Self::CancelStorageScan, Policy::Free());
    registry.Bind("CrawlStorage", *this, &Self::CrawlStorage,
                  Policy::PausedWhileRecording(operations::kStorageCrawlPaused));
    registry.Bind("GetStorageDrives", *this, &Self::GetStorageDrives, Policy::Free());
    registry.Bind("FindLargestFiles", *this, &Self::FindLargestFiles, Policy::Free());
    registry.Bind("FindDuplicateCandidates", *this, &Self::FindDuplicateCandidates, Policy::Free());
    registry.Bind("FindEmptyDirectories", *this, &Self::FindEmptyDirectories, Policy::Free());
    registry.Bind("RemoveEmptyDirectory", *this, &Self::RemoveEmptyDirectory, Policy::Gated());
    registry.Bind("SaveStorageSnapshot", *this, &Self::SaveStorageSnapshot, Policy::Free());
    registry.Bind("ListStorageSnapshots", *this, &Self::ListStorageSnapshots, Policy::Free());
    registry.Bind("CompareStorageGrowth", *this, &Self::CompareStorageGrowth, Policy::Free());
}

core::Result<models::StorageItem> StorageOperations::ScanStorageExplorer(std::string path) {
    StoragePreferences const preferences = m_preferences();
    ScanOptions options;
    options.maxDepth = 1;
    options.includeHidden = preferences.showHidden;
    options.includeSystem = preferences.showSystem;
    return m_explorer.Scan(path, options);
}

core::Result<models::StorageItem> StorageOperations::ExpandStorageFolder(std::string path) {
    return m_explorer.Expand(path);
}

models::StorageScanProgress StorageOperations::GetStorageScanProgress() {
    return m_explorer.Progress();
}

void StorageOperations::CancelStorageScan() {
    m_explorer.Cancel();
}

core::Result<models::StorageItem> StorageOperations::CrawlStorage(std::string path, int maxDepth) {
    if (core::Trim(path).empty()) {
        auto drive = m_platform.environment.Get("SystemDrive");
        path = drive && !core::Trim(*drive).empty() ? std::string(core::Trim(*drive)) + "\\" : "C:\\";
    }
    StoragePreferences const preferences = m_preferences();
    ScanOptions options;
    options.maxDepth = maxDepth <= 0 ? 4 : maxDepth;
    options.includeHidden = preferences.showHidden;
    options.includeSystem = preferences.showSystem;
    return m_finders.CrawlDirectory(path, options);
}

core::Result<std::vector<models::StorageSnapshot>> StorageOperations::GetStorageDrives() {
    return m_finders.ListDrives();
}

core::Result<std::vector<models::LargestFileInfo>>
StorageOperations::FindLargestFiles(std::string path, std::int64_t minimumMiB, int limit) {
    return m_finders.FindLargestFiles(path, MebibytesToBytes(minimumMiB), limit);
}

core::Result<models::DuplicateSearchResult>
StorageOperations::FindDuplicateCandidates(std::string path, std::int64_t minimumMiB) {
    return m_finders.FindDuplicateCandidates(path, MebibytesToBytes(minimumMiB), kDuplicateGroups);
}

core::Result<std::vector<models::EmptyFolderInfo>> StorageOperations::FindEmptyDirectories(std::string path,
                                                                                           int limit) {
    return m_finders.FindEmptyDirectories(path, limit, m_preferences().protectedFolders);
}

core::Result<void> StorageOperations::RemoveEmptyDirectory(std::string path) {
    if (auto removed = m_finders.RemoveEmptyDirectory(path, m_preferences().protectedFolders); !removed)
        return removed;
    std::string const name = core::winpath::Base(core::winpath::Clean(core::Trim(path)));
    m_recorder(history::NewEntry(history::kinds::EmptyDirRemove,
                                 history::NewId(history::kinds::EmptyDirRemove, m_platform.clock),
                                 "Removed empty directory: " + name, "Path: " + path));
    return core::Ok();
}

core::Result<models::StorageSnapshot> StorageOperations::SaveStorageSnapshot(std::string label,
                                                                             std::string path) {
    if (m_recording())
        return core::Error(std::string(operations::kStorageCrawlPaused));
    auto tree = CrawlStorage(std::move(path), 4);
    if (!tree)
        return std::move(tree).error();
    auto snapshot = m_snapshots.SaveSnapshot(*tree);
    if (!snapshot)
        return snapshot;
    m_recorder(history::NewEntry(
        history::kinds::StorageSnapshot, history::NewId(history::kinds::StorageSnapshot, m_platform.clock),
        "Saved storage snapshot '" + label + "' (" + core::formatBytes(snapshot->totalBytes) + ")",
        "Root: " + snapshot->rootPath));
    return snapshot;
}

core::Result<std::vector<models::StorageSnapshotSummary>> StorageOperations::ListStorageSnapshots() {
    return m_snapshots.ListSnapshots();
}

core::Result<std::vector<models::GrowthDelta>> StorageOperations::CompareStorageGrowth(std::string olderId,
                                                                                       std::string newerId) {
    auto older = m_snapshots.LoadSnapshot(olderId);
    if (!older)
        return core::Error("failed loading older snapshot: " + older.error().Message());
    auto newer = m_snapshots.LoadSnapshot(newerId);
    if (!newer)
        return core::Error("failed loading newer snapshot: " + newer.error().Message());
    return CompareSnapshots(*older, *newer, kGrowthThreshold);
}

} // namespace storage
