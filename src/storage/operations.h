// The storage operations of the page: the explorer, the crawler, the drive list, the finders, the one
// removal among them, and the snapshots, bound straight to the objects that do the work.
#pragma once

#include "core/result.h"
#include "models/history.h"
#include "models/storage.h"
#include "operations/registry.h"
#include "platform/platform.h"
#include "storage/explorer.h"
#include "storage/finders.h"
#include "storage/snapshots.h"

#include <functional>
#include <string>
#include <vector>

namespace storage {

// The settings the storage tools follow, read afresh for each call.
struct StoragePreferences {
    bool showHidden = false;
    bool showSystem = false;
    std::vector<std::string> protectedFolders;
};

class StorageOperations {
public:
    using PreferencesProvider = std::function<StoragePreferences()>;
    using RecordingState = std::function<bool()>;
    // Records one history entry; a failure to record is the recorder's to ignore.
    using HistoryRecorder = std::function<void(models::ActionHistoryEntry const&)>;

    StorageOperations(platform::Platform& platform, PreferencesProvider preferences, RecordingState recording,
                      HistoryRecorder recorder);

    void Register(operations::Registry& registry);

    core::Result<models::StorageItem> ScanStorageExplorer(std::string path);
    core::Result<models::StorageItem> ExpandStorageFolder(std::string path);
    models::StorageScanProgress GetStorageScanProgress();
    void CancelStorageScan();
    core::Result<models::StorageItem> CrawlStorage(std::string path, int maxDepth);
    core::Result<std::vector<models::StorageSnapshot>> GetStorageDrives();
    core::Result<std::vector<models::LargestFileInfo>> FindLargestFiles(std::string path,
                                                                        std::int64_t minimumMiB, int limit);
    core::Result<models::DuplicateSearchResult> FindDuplicateCandidates(std::string path,
                                                                        std::int64_t minimumMiB);
    core::Result<std::vector<models::EmptyFolderInfo>> FindEmptyDirectories(std::string path, int limit);
    core::Result<void> RemoveEmptyDirectory(std::string path);
    core::Result<models::StorageSnapshot> SaveStorageSnapshot(std::string label, std::string path);
    core::Result<std::vector<models::StorageSnapshotSummary>> ListStorageSnapshots();
    core::Result<std::vector<models::GrowthDelta>> CompareStorageGrowth(std::string olderId,
                                                                        std::string newerId);

    Explorer& StorageExplorer() { return m_explorer; }

private:
    platform::Platform& m_platform;
    PreferencesProvider m_preferences;
    RecordingState m_recording;
    HistoryRecorder m_recorder;
    Explorer m_explorer;
    Finders m_finders;
    SnapshotStore m_snapshots;
};

} // namespace storage
