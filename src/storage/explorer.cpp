/*
 * Measures a folder tree with a pool of reader threads and answers later drill-downs from the
 * result. The readers share one last-in-first-out job list under the walk's mutex. Each job lists
 * one folder outside the lock, stores that folder's direct totals in its node of a flat deque,
 * appends its subfolders as nodes after it, and queues them. When all readers have ended, one
 * backward pass turns direct totals into subtree totals, and the index is published under m_mutex.
 * Expand then finds a node by walking child lists from the root and lists that one folder again.
 */
#include "storage/explorer.h"

#include "core/result.h"
#include "core/winpath.h"
#include "storage/protection.h"

#include <algorithm>
#include <optional>
#include <thread>
#include <vector>

namespace storage {
namespace winpath = core::winpath;

namespace {

// What one folder's listing gave, after the explorer's inclusion rules.
struct Reading {
    // Sizes of the non-link files directly in this folder; a link that is a file is counted in
    // `skipped`, not here.
    std::int64_t bytes = 0;
    std::int64_t files = 0;
    std::int64_t skipped = 0;                    // links met
    std::vector<platform::FileInfo> folders;     // included subfolders, links among them
    std::vector<platform::FileInfo> fileEntries; // included files, only when asked for
    // Set only for listing failures other than file-not-found, so a folder that disappeared after
    // its parent was listed reads as empty.
    std::optional<core::Error> error;
    // The stop flag was seen during the listing, which ended early, so every count in this reading
    // is partial.
    bool stopped = false;
};

enum class ListFiles { No, Yes };

// Lists `path` once. Hidden and system entries, and the places Windows keeps for itself, leave no trace
// unless the options include them. The flags come from the listing itself: nothing is asked per entry.
Reading ReadFolder(platform::IFileSystem& files, SystemPaths const& system, std::string const& path,
                   ScanOptions const& options, ListFiles listFiles, std::atomic<bool> const* stop) {
    Reading reading;
    // When `ChildrenByName` holds for the folder, each entry is judged by name alone with
    // IsSystemItemName; otherwise its joined path is asked of IsProtected.
    bool const byName = !options.includeSystem && system.ChildrenByName(path);
    auto listed = files.ListDir(path, [&](platform::FileInfo const& entry) {
        // Checked once per entry, so Cancel takes effect at the next entry; returning false ends
        // the listing.
        if (stop != nullptr && stop->load(std::memory_order_relaxed)) {
            reading.stopped = true;
            return false;
        }
        if (entry.IsHidden() && !options.includeHidden)
            return true;
        if (entry.IsSystem() && !options.includeSystem)
            return true;
        if (!options.includeSystem &&
            (byName ? IsSystemItemName(entry.name) : system.IsProtected(winpath::Join(path, entry.name))))
            return true;
        // A link adds nothing to the totals. A link that is a folder is still pushed into
        // `folders` so it appears in the tree, but RunScan never queues it.
        if (entry.IsReparsePoint()) {
            ++reading.skipped;
        } else if (!entry.isDir) {
            reading.bytes += static_cast<std::int64_t>(entry.sizeBytes);
            ++reading.files;
        }
        if (entry.isDir)
            reading.folders.push_back(entry);
        else if (listFiles == ListFiles::Yes)
            reading.fileEntries.push_back(entry);
        return true;
    });
    // The error names the folder, and `reading` keeps whatever the listing delivered before it
    // failed.
    if (!listed && listed.error().code != platform::kErrorFileNotFound)
        reading.error = platform::ToError("read " + path, listed.error());
    return reading;
}

// Follows the parents up to the root and joins the names.
std::string PathOf(ExplorerIndex const& index, std::uint32_t position) {
    // Names are collected from the node up to the root, then joined from the root down. Node 7 "b"
    // under node 3 "a" under root "C:\\data" gives "C:\\data\\a\\b". The root node's own name is
    // never used; rootPath stands in for it.
    std::vector<std::string_view> names;
    while (position != 0) {
        names.push_back(index.nodes[position].name);
        position = index.nodes[position].parent;
    }
    std::string path = index.rootPath;
    for (auto name = names.rbegin(); name != names.rend(); ++name)
        path = winpath::Join(path, *name);
    return path;
}

std::optional<std::uint32_t> ChildNamed(ExplorerIndex const& index, std::uint32_t parent,
                                        std::string_view name) {
    // Walks the parent's sibling chain until kNone, comparing names without case; the first match
    // wins.
    for (std::uint32_t child = index.nodes[parent].firstChild; child != FolderNode::kNone;
         child = index.nodes[child].nextSibling) {
        if (winpath::EqualFold(index.nodes[child].name, name))
            return child;
    }
    return std::nullopt;
}

// The node a path names, its letter case ignored, by walking down from the root: no map of paths is kept.
std::optional<std::uint32_t> Find(ExplorerIndex const& index, std::string const& path) {
    // Both sides go through the same Clean and FoldCase, so the spelling differences those two
    // functions remove do not prevent a match.
    std::string const key = winpath::FoldCase(winpath::Clean(path));
    std::string const rootKey = winpath::FoldCase(winpath::Clean(index.rootPath));
    if (key == rootKey)
        return 0U;
    std::string_view rest = key;
    if (!rest.starts_with(rootKey))
        return std::nullopt;
    rest.remove_prefix(rootKey.size());
    // A root such as "C:\\" already ends in a separator. Any other root must be followed by one,
    // which keeps "C:\\data2" from matching the root "C:\\data".
    if (!rootKey.ends_with('\\')) {
        if (!rest.starts_with('\\'))
            return std::nullopt;
        rest.remove_prefix(1);
    }
    std::uint32_t position = 0;
    // Each component is looked up among the current node's children, so the cost is the depth
    // times the number of siblings at each level.
    while (!rest.empty()) {
        std::size_t const end = rest.find('\\');
        auto child = ChildNamed(index, position, rest.substr(0, end));
        if (!child)
            return std::nullopt;
        position = *child;
        // The last component has no separator, so `npos` empties `rest` and ends the walk.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    return position;
}

} // namespace

void SortNodes(std::vector<models::StorageItem>& items) {
    // std::sort is not stable; only items equal in both size and name can come out in either
    // order.
    std::sort(items.begin(), items.end(), [](models::StorageItem const& a, models::StorageItem const& b) {
        if (a.sizeBytes != b.sizeBytes)
            return a.sizeBytes > b.sizeBytes;
        return a.name < b.name;
    });
}

// One scan's shared state: the node store it builds, the folders still to read, and its stop flag.
class Explorer::Walk {
public:
    // Carries the full path with the node position, so a reader never rebuilds a path from the
    // index while other readers are appending nodes.
    struct Job {
        std::uint32_t position;
        std::string path;
    };

    // The mutex is taken before notifying. A reader that tests its wait predicate under that lock
    // therefore either sees the flag or is already waiting when the notification arrives.
    void Stop() {
        stop.store(true);
        std::lock_guard lock(mutex);
        wake.notify_all();
    }

    std::atomic<bool> stop{false};
    std::mutex mutex; // guards everything below
    std::condition_variable wake;
    std::vector<Job> pending; // last in, first out: the list stays as short as the tree is deep
    // Number of readers that are listing a folder outside the lock. When this is zero and
    // `pending` is empty, no new job can appear, and idle readers use that to exit.
    int inFlight = 0;
    // Filled under `mutex` by the readers. RunScan hands it to m_index only after a complete walk;
    // otherwise it is dropped with the Walk.
    std::unique_ptr<ExplorerIndex> index = std::make_unique<ExplorerIndex>();
    // Only the root is listed with its files, and these become the file rows of the answer.
    std::vector<platform::FileInfo> rootFiles;
    std::optional<core::Error> rootError;
};

// A zero or negative count still gives one reader.
Explorer::Explorer(platform::IFileSystem& files, platform::IEnvironment& environment, platform::IClock& clock,
                   int readers)
    : m_files(files)
    , m_environment(environment)
    , m_clock(clock)
    , m_readers(std::max(1, readers)) {}

core::Timestamp Explorer::Local(std::int64_t unixNanos) {
    // The offset is asked for at the given instant, not at the current time.
    return core::Timestamp::FromUnixNanos(unixNanos, m_clock.LocalOffsetSeconds(unixNanos));
}

std::shared_ptr<ExplorerIndex const> Explorer::Index() {
    // A caller keeps the index it received even after a later scan publishes a new one.
    std::lock_guard lock(m_mutex);
    return m_index;
}

models::StorageScanProgress Explorer::Progress() {
    std::lock_guard lock(m_mutex);
    return m_progress;
}

void Explorer::Cancel() {
    // The shared pointer is copied out and Stop is called without m_mutex held. Readers take
    // m_mutex while holding the walk's mutex, so holding them in the opposite order here could
    // deadlock. The copy also keeps the Walk alive if Scan finishes in the meantime.
    std::shared_ptr<Walk> walk;
    {
        std::lock_guard lock(m_mutex);
        walk = m_running;
    }
    if (walk)
        walk->Stop();
}

core::Result<models::StorageItem> Explorer::Scan(std::string const& path, ScanOptions const& options) {
    auto walk = std::make_shared<Walk>();
    {
        std::lock_guard lock(m_mutex);
        // m_running is set under this lock, so a second Scan that starts while one runs returns
        // kScanRunning.
        if (m_running)
            return core::Error(std::string(kScanRunning));
        m_running = walk;
        m_progress = {};
        m_progress.running = true;
        m_progress.startedAt = Local(m_clock.NowUnixNanos());
        m_startedSteady = m_clock.SteadyNanos();
    }
    // The scan runs without m_mutex held, because the readers take m_mutex to update progress.
    auto result = RunScan(*walk, path, options);
    std::lock_guard lock(m_mutex);
    // This runs on every outcome, error or success, so the next Scan is never refused by a stale
    // running walk.
    m_running.reset();
    m_progress.running = false;
    m_progress.elapsedMs = (m_clock.SteadyNanos() - m_startedSteady) / 1'000'000;
    return result;
}

core::Result<models::StorageItem> Explorer::RunScan(Walk& walk, std::string const& path,
                                                    ScanOptions const& options) {
    if (core::Trim(path).empty() || !winpath::IsAbs(path))
        return core::Error("choose a directory or drive to scan");
    std::string const root = winpath::Clean(path);
    // Lstat examines the root entry itself, so a link used as the root is seen as a link and
    // refused rather than followed.
    auto rootInfo = m_files.Lstat(root);
    if (!rootInfo)
        return platform::ToError("read " + root, rootInfo.error());
    if (!rootInfo->isDir)
        return core::Error("choose a directory or drive to scan");
    if (rootInfo->IsReparsePoint())
        return core::Error("junction and symbolic-link roots are not scanned; choose the original folder");

    SystemPaths const system(m_environment); // the Windows folder, read once for the whole walk
    ExplorerIndex& index = *walk.index;
    index.rootPath = root;
    index.options = options;
    // The root is position 0. Its parent stays kNone, and the loops that walk upward or backward
    // stop at 0.
    FolderNode& rootNode = index.nodes.emplace_back();
    rootNode.name = winpath::Base(root);
    rootNode.lastWriteUnixNanos = rootInfo->lastWriteUnixNanos;
    rootNode.attribution = AttributeIndex(root);
    walk.pending.push_back({0, root});

    auto reader = [&] {
        std::unique_lock lock(walk.mutex);
        for (;;) {
            // With four readers and only the root queued, three readers wait here until the first
            // one queues children. If `inFlight` reaches 0 while nothing is pending, the walk is
            // over.
            walk.wake.wait(lock,
                           [&] { return walk.stop.load() || !walk.pending.empty() || walk.inFlight == 0; });
            // Reaching this point with nothing pending means no reader is busy, so every remaining
            // reader exits the same way.
            if (walk.stop.load() || walk.pending.empty())
                return;
            Walk::Job job = std::move(walk.pending.back());
            walk.pending.pop_back();
            ++walk.inFlight;
            lock.unlock();

            bool const isRoot = job.position == 0;
            // Only the root keeps its file entries; deeper folders are only counted.
            Reading reading = ReadFolder(m_files, system, job.path, options,
                                         isRoot ? ListFiles::Yes : ListFiles::No, &walk.stop);

            lock.lock();
            --walk.inFlight;
            // A stopped reading is discarded rather than stored. The notification lets waiting
            // readers see the stop flag and exit.
            if (reading.stopped || walk.stop.load()) {
                walk.wake.notify_all();
                return;
            }
            // Only a root that cannot be read fails the scan. A failure deeper in the tree just
            // marks that node unreadable.
            if (isRoot && reading.error) {
                walk.rootError = std::move(reading.error);
                walk.stop.store(true);
                walk.wake.notify_all();
                return;
            }
            {
                // `nodes` is a deque, so appending children below never moves existing nodes, and
                // references into it stay valid.
                FolderNode& node = index.nodes[job.position];
                node.sizeBytes = reading.bytes;
                node.fileCount = reading.files;
                node.skippedItems = reading.skipped;
                node.unreadable = reading.error.has_value();
            }
            // Each child takes the next position, which is always after its parent's; the backward
            // pass relies on that. Prepending to `firstChild` leaves each sibling chain in the
            // reverse of listing order.
            for (auto const& entry : reading.folders) {
                auto const position = static_cast<std::uint32_t>(index.nodes.size());
                FolderNode& child = index.nodes.emplace_back();
                child.name = entry.name;
                child.parent = job.position;
                child.lastWriteUnixNanos = entry.lastWriteUnixNanos;
                child.hidden = entry.IsHidden();
                child.system = entry.IsSystem();
                child.reparse = entry.IsReparsePoint();
                std::string childPath = winpath::Join(job.path, entry.name);
                child.attribution = AttributeIndex(childPath);
                FolderNode& parent = index.nodes[job.position];
                child.nextSibling = parent.firstChild;
                parent.firstChild = position;
                if (!child.reparse)
                    walk.pending.push_back({position, std::move(childPath)});
            }
            if (isRoot)
                walk.rootFiles = std::move(reading.fileEntries);
            {
                // Lock order is the walk's mutex first, then m_mutex. Cancel avoids the reverse
                // order by never holding m_mutex while it stops the walk.
                std::lock_guard progressLock(m_mutex);
                m_progress.files += reading.files;
                m_progress.bytes += reading.bytes;
                m_progress.folders += 1;
                // A folder whose listing failed counts as one skipped item, on top of the links it
                // met.
                m_progress.skipped += reading.skipped + (reading.error ? 1 : 0);
                m_progress.currentPath = job.path;
                m_progress.elapsedMs = (m_clock.SteadyNanos() - m_startedSteady) / 1'000'000;
            }
            // Wakes waiting readers for the new jobs or, when this was the last busy reader and
            // nothing is pending, so they can exit.
            walk.wake.notify_all();
        }
    };
    {
        // Each jthread joins when this scope ends.
        std::vector<std::jthread> readers;
        readers.reserve(static_cast<std::size_t>(m_readers));
        for (int i = 0; i < m_readers; ++i)
            readers.emplace_back(reader);
    } // every reader has ended here
    // A root failure also sets the stop flag, so it is checked first to report the real cause
    // instead of kScanStopped.
    if (walk.rootError)
        return std::move(*walk.rootError);
    if (walk.stop.load())
        return core::Error(std::string(kScanStopped));

    // Children always come after their parents, so one backward pass sums every subtree.
    for (std::size_t i = index.nodes.size() - 1; i > 0; --i) {
        FolderNode const& child = index.nodes[i];
        FolderNode& parent = index.nodes[child.parent];
        parent.sizeBytes += child.sizeBytes;
        parent.fileCount += child.fileCount;
        parent.dirCount += child.dirCount + 1;
        // An unreadable child counts as one skipped item in its parent's total, not in its own.
        parent.skippedItems += child.skippedItems + (child.unreadable ? 1 : 0);
    }

    models::StorageItem item = ItemOf(index, 0, root);
    if (item.skippedItems > 0)
        item.scanWarning = std::to_string(item.skippedItems) +
                           " items could not be read or were skipped as links; totals are partial";
    for (std::uint32_t child = index.nodes[0].firstChild; child != FolderNode::kNone;
         child = index.nodes[child].nextSibling)
        item.children.push_back(ItemOf(index, child, winpath::Join(root, index.nodes[child].name)));
    for (auto const& file : walk.rootFiles)
        item.children.push_back(FileItem(root, file));
    SortNodes(item.children);

    // This is the only place a new index is published, so a failed or stopped scan leaves the
    // previous index for Expand.
    std::shared_ptr<ExplorerIndex const> published(std::move(walk.index));
    std::lock_guard lock(m_mutex);
    m_index = std::move(published);
    return item;
}

models::StorageItem Explorer::ItemOf(ExplorerIndex const& index, std::uint32_t position, std::string path) {
    FolderNode const& node = index.nodes[position];
    models::StorageItem item;
    item.path = std::move(path);
    item.name = position == 0 ? winpath::Base(index.rootPath) : node.name;
    item.isDir = true;
    item.isHidden = node.hidden;
    item.isSystem = node.system;
    item.isReparse = node.reparse;
    item.sizeBytes = node.sizeBytes;
    item.fileCount = node.fileCount;
    item.dirCount = node.dirCount;
    item.skippedItems = node.skippedItems;
    if (node.unreadable)
        item.scanWarning = kUnreadableFolder;
    item.lastModified = Local(node.lastWriteUnixNanos);
    item.attribution = AttributionText(node.attribution);
    return item;
}

// Links and folders get size 0 and no file count, and only folders get an attribution.
models::StorageItem Explorer::FileItem(std::string const& folder, platform::FileInfo const& entry) {
    models::StorageItem item;
    item.path = winpath::Join(folder, entry.name);
    item.name = entry.name;
    item.isDir = entry.isDir;
    item.isHidden = entry.IsHidden();
    item.isSystem = entry.IsSystem();
    item.isReparse = entry.IsReparsePoint();
    if (!entry.isDir && !entry.IsReparsePoint()) {
        item.sizeBytes = static_cast<std::int64_t>(entry.sizeBytes);
        item.fileCount = 1;
    }
    item.lastModified = Local(entry.lastWriteUnixNanos);
    if (entry.isDir)
        item.attribution = AttributeDirectory(item.path);
    return item;
}

core::Result<models::StorageItem> Explorer::Expand(std::string const& path) {
    auto index = Index();
    std::optional<std::uint32_t> position;
    // Before the first complete scan, or for a path the index does not hold, the answer is
    // kNotInScan.
    if (index)
        position = Find(*index, path);
    if (!position)
        return core::Error(std::string(kNotInScan));
    std::string const folder = PathOf(*index, *position);
    // The folder is checked as it is on disk now, and refused if it has become a link. If Lstat
    // fails, the check is passed over and ReadFolder reports any error.
    if (auto info = m_files.Lstat(folder); info && info->IsReparsePoint())
        return core::Error("junction or symbolic-link folder was skipped");
    SystemPaths const system(m_environment);
    // Uses the options of the scan that built the index, so the same entries stay hidden. No stop
    // flag is passed, so the listing always runs to its end.
    Reading reading = ReadFolder(m_files, system, folder, index->options, ListFiles::Yes, nullptr);
    if (reading.error)
        return std::move(*reading.error);

    models::StorageItem item = ItemOf(*index, *position, folder);
    for (auto const& entry : reading.folders) {
        std::optional<std::uint32_t> measured;
        // A link's node was never measured, so a link is shown as a plain listed entry even when
        // the index holds a node for it.
        if (!entry.IsReparsePoint())
            measured = ChildNamed(*index, *position, entry.name);
        if (measured) {
            item.children.push_back(ItemOf(*index, *measured, winpath::Join(folder, entry.name)));
            continue;
        }
        models::StorageItem listed = FileItem(folder, entry);
        // A folder that is missing from the index gets kNewFolder; links get no warning.
        if (!entry.IsReparsePoint())
            listed.scanWarning = kNewFolder;
        item.children.push_back(std::move(listed));
    }
    for (auto const& file : reading.fileEntries)
        item.children.push_back(FileItem(folder, file));
    SortNodes(item.children);
    return item;
}

} // namespace storage
