// Saved size trees of a drive or folder and the growth between two of them. Each snapshot is one JSON
// file in the data folder's "Snapshots", named after its id; one mutex serialises the store's reads and
// writes. Any thread.
#pragma once

#include "core/result.h"
#include "models/storage.h"
#include "platform/clock.h"
#include "platform/crypto.h"
#include "platform/environment.h"
#include "platform/files.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace storage {

// Folders that grew by at least this much are listed.
inline constexpr std::int64_t kGrowthThreshold = 10485760;

class SnapshotStore {
public:
    // Locates and creates the folder; when that fails, every operation answers with why.
    SnapshotStore(platform::IFileSystem& files, platform::ICrypto& crypto, platform::IClock& clock,
                  platform::IEnvironment& environment);

    core::Result<models::StorageSnapshot> SaveSnapshot(models::StorageItem const& root);
    core::Result<std::vector<models::StorageSnapshotSummary>> ListSnapshots();
    // Only the id's last element names a file, so an id cannot reach outside the folder.
    core::Result<models::StorageSnapshot> LoadSnapshot(std::string const& id);

private:
    core::Result<std::string> Folder() const;

    platform::IFileSystem& m_files;
    platform::ICrypto& m_crypto;
    platform::IClock& m_clock;
    std::string m_folder;
    std::optional<core::Error> m_folderError;
    std::mutex m_mutex;
};

// Every folder of the tree (files are not followed), keyed by its cleaned path in lower case.
void FlattenStorageTree(models::StorageItem const& node, std::unordered_map<std::string, std::int64_t>& sizes,
                        std::unordered_map<std::string, std::string>* paths);

// The folders of `newer` that grew by at least `threshold` since `older`, largest growth first.
std::vector<models::GrowthDelta> CompareSnapshots(models::StorageSnapshot const& older,
                                                  models::StorageSnapshot const& newer,
                                                  std::int64_t threshold);

} // namespace storage
