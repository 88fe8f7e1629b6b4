// The storage tools that answer in one call: the depth-limited crawler behind snapshots, the drive list,
// and the finders (largest files, duplicate candidates, empty folders) with the one change among them,
// removing an empty folder. Every walk is iterative and never enters a link or junction. Any thread.
#pragma once

#include "core/result.h"
#include "models/storage.h"
#include "platform/clock.h"
#include "platform/crypto.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "storage/explorer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace storage {

// Crawls deeper than this are cut here, so neither the walk nor the record codec nests without bound.
inline constexpr int kMaxCrawlDepth = 32;
// Folders of the first level measured at once.
inline constexpr int kCrawlReaders = 8;
// Files hashed at once by the duplicate finder, each reader with one buffer: one per processor, as
// reading from the cache is work for a processor, and no more than this.
inline constexpr unsigned kMaxHashReaders = 4;

// Attribute bits that say a file's data lives online (a cloud placeholder): opening one downloads it.
inline constexpr std::uint32_t kAttrOffline = 0x1000;
inline constexpr std::uint32_t kAttrRecallOnOpen = 0x40000;
inline constexpr std::uint32_t kAttrRecallOnDataAccess = 0x400000;
inline bool IsOnlineOnly(platform::FileInfo const& info) {
    return (info.attributes & (kAttrOffline | kAttrRecallOnOpen | kAttrRecallOnDataAccess)) != 0;
}

// Mebibytes from the page as bytes, saturating instead of overflowing.
std::int64_t MebibytesToBytes(std::int64_t mebibytes);

class Finders {
public:
    Finders(platform::IFileSystem& files, platform::IEnvironment& environment, platform::IClock& clock,
            platform::ICrypto& crypto)
        : m_files(files)
        , m_environment(environment)
        , m_clock(clock)
        , m_crypto(crypto) {}

    // A size tree of `path` to `options.maxDepth` folder levels (at most kMaxCrawlDepth).
    core::Result<models::StorageItem> CrawlDirectory(std::string const& path, ScanOptions options);
    core::Result<std::vector<models::StorageSnapshot>> ListDrives();
    core::Result<std::vector<models::LargestFileInfo>> FindLargestFiles(std::string const& path,
                                                                        std::int64_t minimumBytes, int limit);
    // Fails when `path` itself cannot be listed; folders below it that cannot be read are passed over.
    core::Result<models::DuplicateSearchResult> FindDuplicateCandidates(std::string const& path,
                                                                        std::int64_t minimumBytes, int limit);
    core::Result<std::vector<models::EmptyFolderInfo>>
    FindEmptyDirectories(std::string const& path, int limit,
                         std::vector<std::string> const& protectedFolders);
    // Removes `path` when it is an empty folder at that moment, through its held parent. Refuses a drive
    // root, the Windows folder, system and protected folders, names Windows would alter, and anything that
    // is or lies below a link.
    core::Result<void> RemoveEmptyDirectory(std::string const& path,
                                            std::vector<std::string> const& protectedFolders);

    // "%USERPROFILE%", or "C:\" when it is not set: where the finders look when given no path.
    std::string DefaultRoot();

private:
    core::Timestamp Local(std::int64_t unixNanos);

    platform::IFileSystem& m_files;
    platform::IEnvironment& m_environment;
    platform::IClock& m_clock;
    platform::ICrypto& m_crypto;
};

} // namespace storage
