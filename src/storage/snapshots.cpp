#include "storage/snapshots.h"

#include "core/ids.h"
#include "core/json.h"
#include "core/winpath.h"
#include "localstore/atomic.h"
#include "localstore/data_folder.h"
#include "storage/attribution.h"

#include <algorithm>

namespace storage {
namespace winpath = core::winpath;

namespace {

constexpr std::string_view kSuffix = ".json";
// A snapshot holds four levels of a tree; anything far larger was not written by this program.
constexpr std::uint64_t kMaxSnapshotBytes = 256ULL * 1024 * 1024;

} // namespace

SnapshotStore::SnapshotStore(platform::IFileSystem& files, platform::ICrypto& crypto, platform::IClock& clock,
                             platform::IEnvironment& environment)
    : m_files(files)
    , m_crypto(crypto)
    , m_clock(clock) {
    auto folder = localstore::MadeDataFolder(environment, m_files, "Snapshots");
    if (!folder) {
        m_folderError = std::move(folder).error();
        return;
    }
    m_folder = std::move(*folder);
}

core::Result<std::string> SnapshotStore::Folder() const {
    if (m_folderError)
        return core::Error("the snapshot folder is unavailable: " + m_folderError->Message());
    return m_folder;
}

core::Result<models::StorageSnapshot> SnapshotStore::SaveSnapshot(models::StorageItem const& root) {
    auto folder = Folder();
    if (!folder)
        return std::move(folder).error();
    std::lock_guard lock(m_mutex);
    std::int64_t const now = m_clock.UniqueUnixNanos();
    models::StorageSnapshot snapshot;
    snapshot.id = core::MakeTimeId("snap", now);
    snapshot.timestamp = core::Timestamp::FromUnixNanos(now, m_clock.LocalOffsetSeconds(now));
    snapshot.rootPath = root.path;
    snapshot.totalBytes = root.sizeBytes;
    snapshot.rootNode = root;
    auto written = localstore::WriteJSON(m_files, m_crypto, winpath::Join(*folder, snapshot.id + ".json"),
                                         core::JsonCodec<models::StorageSnapshot>::Encode(snapshot));
    if (!written)
        return std::move(written).error();
    return snapshot;
}

core::Result<std::vector<models::StorageSnapshotSummary>> SnapshotStore::ListSnapshots() {
    auto folder = Folder();
    if (!folder)
        return std::move(folder).error();
    std::lock_guard lock(m_mutex);
    std::vector<std::string> names;
    auto listed = m_files.ListDir(*folder, [&](platform::FileInfo const& entry) {
        if (!entry.isDir && !entry.IsReparsePoint() && entry.name.ends_with(kSuffix) &&
            entry.sizeBytes <= kMaxSnapshotBytes)
            names.push_back(entry.name);
        return true;
    });
    if (!listed)
        return platform::ToError("read " + *folder, listed.error());
    std::sort(names.begin(), names.end());
    std::vector<models::StorageSnapshotSummary> rows;
    for (auto const& name : names) {
        auto text = m_files.ReadFile(winpath::Join(*folder, name));
        if (!text)
            continue;
        auto json = core::ParseJson(*text);
        if (!json)
            continue;
        auto snapshot = core::JsonCodec<models::StorageSnapshot>::Decode(*json);
        if (!snapshot)
            continue; // a damaged file is left out of the list
        models::StorageSnapshotSummary row;
        row.id = snapshot->id;
        row.label = snapshot->id;
        row.timestamp = snapshot->timestamp;
        row.rootPath = snapshot->rootPath;
        row.sizeBytes = snapshot->totalBytes;
        row.fileCount = snapshot->rootNode ? snapshot->rootNode->fileCount : 0;
        rows.push_back(std::move(row));
    }
    return rows;
}

core::Result<models::StorageSnapshot> SnapshotStore::LoadSnapshot(std::string const& id) {
    auto folder = Folder();
    if (!folder)
        return std::move(folder).error();
    std::string_view name = id;
    if (std::size_t const cut = name.find_last_of("\\/"); cut != std::string_view::npos)
        name.remove_prefix(cut + 1);
    std::string file(name);
    if (!file.ends_with(kSuffix))
        file += kSuffix;
    if (name.empty() || winpath::IsUnsafeName(file) || file.find(':') != std::string::npos)
        return core::Error("not a snapshot id: " + id);
    std::lock_guard lock(m_mutex);
    std::string const path = winpath::Join(*folder, file);
    auto info = m_files.Lstat(path);
    if (!info)
        return platform::ToError("read " + path, info.error());
    if (info->isDir || info->IsReparsePoint() || info->sizeBytes > kMaxSnapshotBytes)
        return core::Error("not a snapshot file: " + path);
    auto text = m_files.ReadFile(path);
    if (!text)
        return platform::ToError("read " + path, text.error());
    auto json = core::ParseJson(*text);
    if (!json)
        return std::move(json).error();
    return core::JsonCodec<models::StorageSnapshot>::Decode(*json);
}

void FlattenStorageTree(models::StorageItem const& node, std::unordered_map<std::string, std::int64_t>& sizes,
                        std::unordered_map<std::string, std::string>* paths) {
    std::vector<models::StorageItem const*> stack{&node};
    while (!stack.empty()) {
        models::StorageItem const& item = *stack.back();
        stack.pop_back();
        std::string key = winpath::FoldCase(winpath::Clean(item.path));
        sizes[key] = item.sizeBytes;
        if (paths != nullptr)
            (*paths)[key] = item.path;
        for (auto const& child : item.children) {
            if (child.isDir)
                stack.push_back(&child);
        }
    }
}

std::vector<models::GrowthDelta> CompareSnapshots(models::StorageSnapshot const& older,
                                                  models::StorageSnapshot const& newer,
                                                  std::int64_t threshold) {
    std::vector<models::GrowthDelta> rows;
    if (!older.rootNode || !newer.rootNode)
        return rows;
    std::unordered_map<std::string, std::int64_t> oldSizes;
    std::unordered_map<std::string, std::int64_t> newSizes;
    std::unordered_map<std::string, std::string> paths;
    FlattenStorageTree(*older.rootNode, oldSizes, nullptr);
    FlattenStorageTree(*newer.rootNode, newSizes, &paths);
    for (auto const& [key, size] : newSizes) {
        auto const before = oldSizes.find(key);
        std::int64_t const old = before == oldSizes.end() ? 0 : before->second;
        std::int64_t const delta = size - old;
        if (delta < threshold)
            continue;
        models::GrowthDelta row;
        row.path = paths[key];
        row.oldSizeBytes = old;
        row.newSizeBytes = size;
        row.deltaBytes = delta;
        row.percentageGrowth =
            old > 0 ? static_cast<double>(delta) / static_cast<double>(old) * 100.0 : 100.0;
        row.attribution = AttributeDirectory(row.path);
        row.isInvestigation =
            delta > 2147483648LL || (row.percentageGrowth > 80 && row.attribution == "Unclassified");
        rows.push_back(std::move(row));
    }
    std::sort(rows.begin(), rows.end(),
              [](auto const& a, auto const& b) { return a.deltaBytes > b.deltaBytes; });
    return rows;
}

} // namespace storage
