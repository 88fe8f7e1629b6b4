// The storage explorer: measures a drive or folder with parallel readers, keeps every measured folder in
// one index, and answers drill-downs from that index with one fresh listing each. A scan builds its own
// index while the last complete one stays published for Expand; only a finished scan replaces it.
#pragma once

#include "core/result.h"
#include "models/storage.h"
#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "storage/attribution.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace storage {

struct ScanOptions {
    int maxDepth = 1;
    std::int64_t minFileSizeBytes = 0;
    bool includeDetails = true;
    bool includeHidden = false;
    bool includeSystem = false;
};

inline constexpr std::string_view kScanRunning = "a storage scan is already running";
inline constexpr std::string_view kScanStopped = "scan stopped; previous results were kept";
inline constexpr std::string_view kNotInScan = "folder is not in the current scan; scan it first";
inline constexpr std::string_view kUnreadableFolder = "Could not read this folder; size is incomplete";
inline constexpr std::string_view kNewFolder = "New folder since scan; rescan to measure";

// One measured folder of the index. Nodes refer to each other by position, a child always after its
// parent, so a scan's totals are summed in one backward pass and no subtree is ever copied.
struct FolderNode {
    static constexpr std::uint32_t kNone = 0xFFFFFFFF;

    std::string name;
    std::int64_t sizeBytes = 0; // direct while the walk runs, everything below once summed
    std::int64_t fileCount = 0;
    std::int64_t dirCount = 0;
    std::int64_t skippedItems = 0;
    std::int64_t lastWriteUnixNanos = 0;
    std::uint32_t parent = kNone;
    std::uint32_t firstChild = kNone;
    std::uint32_t nextSibling = kNone;
    AttributionIndex attribution = 0;
    bool hidden = false;
    bool system = false;
    bool reparse = false;    // listed, never measured
    bool unreadable = false; // its listing failed or broke off
};

// The last complete scan, read-only once published.
struct ExplorerIndex {
    std::string rootPath;
    ScanOptions options;
    std::deque<FolderNode> nodes; // the root first
};

class Explorer {
public:
    // `readers` parallel folder readers per scan.
    Explorer(platform::IFileSystem& files, platform::IEnvironment& environment, platform::IClock& clock,
             int readers = 4);
    Explorer(Explorer const&) = delete;
    Explorer& operator=(Explorer const&) = delete;

    // Measures `path` on the calling thread and the readers, which all end before it returns. Answers the
    // root with one level of children (files included). Refuses while another scan runs.
    core::Result<models::StorageItem> Scan(std::string const& path, ScanOptions const& options);
    // One folder of the last complete scan, its totals from the index and its entries listed afresh.
    core::Result<models::StorageItem> Expand(std::string const& path);
    models::StorageScanProgress Progress();
    // Stops the running scan (if any) at its readers' next entry; the previous index stays.
    void Cancel();

    // The published index, for tests and benchmarks; null before the first complete scan.
    std::shared_ptr<ExplorerIndex const> Index();

    class Walk; // one scan's shared state (explorer.cpp)

private:
    core::Timestamp Local(std::int64_t unixNanos);
    // A measured folder as a record without children; `path` is where it was reached.
    models::StorageItem ItemOf(ExplorerIndex const& index, std::uint32_t position, std::string path);
    // A listed entry as a record: a file, a link, or a folder the index does not hold.
    models::StorageItem FileItem(std::string const& folder, platform::FileInfo const& entry);
    core::Result<models::StorageItem> RunScan(Walk& walk, std::string const& root,
                                              ScanOptions const& options);

    platform::IFileSystem& m_files;
    platform::IEnvironment& m_environment;
    platform::IClock& m_clock;
    int m_readers;

    std::mutex m_mutex; // guards the members below; never held during disk access
    std::shared_ptr<Walk> m_running;
    std::shared_ptr<ExplorerIndex const> m_index;
    models::StorageScanProgress m_progress;
    std::int64_t m_startedSteady = 0;
};

// Larger first; equal sizes by name in byte order.
void SortNodes(std::vector<models::StorageItem>& items);

} // namespace storage
