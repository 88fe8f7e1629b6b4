#include "cleaner/quarantine.h"

#include "cleaner/tree.h"
#include "core/json.h"
#include "core/winpath.h"
#include "localstore/atomic.h"
#include "localstore/data_folder.h"
#include "storage/protection.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace cleaner {
namespace {

namespace winpath = core::winpath;

// A stored name is taken only when another program (or a file left by a crash) holds it; a few fresh
// numbers are plenty.
constexpr int kStageAttempts = 8;

bool IsTaken(platform::SysError const& error) {
    return error.code == platform::kErrorAlreadyExists || error.code == platform::kErrorFileExists;
}

core::Timestamp Now(platform::IClock& clock) {
    std::int64_t const now = clock.NowUnixNanos();
    return core::Timestamp::FromUnixNanos(now, clock.LocalOffsetSeconds(now));
}

} // namespace

platform::Result<void> CopyFileNew(platform::IFileSystem& files, std::string const& source,
                                   std::string const& destination) {
    auto reader = files.OpenRead(source);
    if (!reader)
        return std::move(reader).error();
    auto writer = files.Create(destination, platform::CreateMode::New);
    if (!writer)
        return std::move(writer).error();
    // From here on the destination is ours: CreateMode::New made it, so a failure may delete it.
    auto copy = [&]() -> platform::Result<void> {
        std::array<char, 64 * 1024> buffer{};
        for (;;) {
            auto read = (*reader)->Read(buffer);
            if (!read)
                return std::move(read).error();
            if (*read == 0)
                break;
            if (auto written = (*writer)->Write(std::string_view(buffer.data(), *read)); !written)
                return written;
        }
        if (auto flushed = (*writer)->Flush(); !flushed)
            return flushed;
        return (*writer)->Close();
    };
    auto copied = copy();
    if (!copied) {
        writer->reset();
        (void)files.DeleteFile(destination);
    }
    return copied;
}

core::Result<std::string> QuarantineManager::DefaultFolder(platform::IEnvironment& environment) {
    return localstore::DataPath(environment, kQuarantineFolderName);
}

core::Result<std::unique_ptr<QuarantineManager>> QuarantineManager::Create(platform::Platform& platform,
                                                                           std::string folder) {
    if (folder.empty()) {
        auto defaultFolder = DefaultFolder(platform.environment);
        if (!defaultFolder)
            return std::move(defaultFolder).error();
        folder = std::move(*defaultFolder);
    }
    folder = winpath::Clean(folder);
    if (!winpath::IsAbs(folder))
        return core::Error("quarantine folder must be absolute: " + folder);
    if (auto created = platform.files.CreateDirectories(folder); !created)
        return platform::ToError("create " + folder, created.error());
    return std::unique_ptr<QuarantineManager>(new QuarantineManager(platform, std::move(folder)));
}

QuarantineManager::QuarantineManager(platform::Platform& platform, std::string baseDir)
    : m_platform(platform)
    , m_baseDir(std::move(baseDir)) {}

std::string QuarantineManager::BatchFolder(std::string_view batchId) const {
    return winpath::Join(m_baseDir, batchId);
}

std::string QuarantineManager::ManifestPath(std::string_view batchId) const {
    return winpath::Join(BatchFolder(batchId), "manifest.json");
}

core::Result<void> QuarantineManager::ValidateBatchId(std::string_view batchId) {
    return ValidateLocked(batchId);
}

core::Result<void> QuarantineManager::ValidateLocked(std::string_view batchId) {
    // IsUnsafeName refuses empty, ".", "..", separators, drive colons, and names Windows would alter.
    if (winpath::IsUnsafeName(batchId) || winpath::IsAbs(batchId) || !winpath::VolumeName(batchId).empty() ||
        winpath::Base(batchId) != batchId)
        return core::Error("invalid quarantine batch ID");
    if (storage::HasReparseAncestor(m_platform.files, m_platform.environment, BatchFolder(batchId)))
        return core::Error("redirected quarantine path is not allowed");
    return core::Ok();
}

core::Result<models::QuarantineItem>
QuarantineManager::StageFile(std::string_view batchId, std::string_view ruleId, std::string_view sourcePath) {
    if (auto valid = ValidateLocked(batchId); !valid)
        return std::move(valid).error();
    std::string const source = winpath::Clean(sourcePath);
    if (!winpath::IsAbs(source) ||
        storage::HasReparseAncestor(m_platform.files, m_platform.environment, source))
        return core::Error("redirected source path is not allowed");

    std::lock_guard lock(m_mutex);
    auto& files = m_platform.files;
    auto info = files.Lstat(source);
    if (!info)
        return platform::ToError("read " + source, info.error());
    if (info->isDir || info->IsReparsePoint())
        return core::Error("only regular files can be quarantined");

    std::string const batchFolder = BatchFolder(batchId);
    if (auto created = files.CreateDirectories(batchFolder); !created)
        return platform::ToError("create " + batchFolder, created.error());

    std::string const name = winpath::Base(source);
    for (int attempt = 0; attempt < kStageAttempts; ++attempt) {
        // Two files of the same name staged in one clock tick must not share a stored name: the number is
        // strictly increasing, and the name is created without replacing, so a taken name is retried.
        std::string const id = std::to_string(m_platform.clock.UniqueUnixNanos()) + "_" + name;
        std::string const destination = winpath::Join(batchFolder, id);
        auto moved = files.Rename(source, destination, platform::RenameMode::NoReplace);
        if (!moved && IsTaken(moved.error()))
            continue;
        if (!moved) {
            // Another volume (or a rename the system refuses): copy, then delete the source.
            auto copied = CopyFileNew(files, source, destination);
            if (!copied && IsTaken(copied.error()))
                continue;
            if (!copied)
                return platform::ToError("failed to copy file to quarantine", copied.error());
            if (auto deleted = files.DeleteFile(source); !deleted) {
                (void)files.DeleteFile(destination);
                return platform::ToError("source could not be removed; original retained", deleted.error());
            }
        }
        models::QuarantineItem item;
        item.id = id;
        item.batchId = std::string(batchId);
        item.originalPath = std::string(sourcePath);
        item.quarantinePath = destination;
        item.sizeBytes = static_cast<std::int64_t>(info->sizeBytes);
        item.quarantinedAt = Now(m_platform.clock);
        item.ruleId = std::string(ruleId);
        return item;
    }
    return core::Error("failed to copy file to quarantine: no free stored name in " + batchFolder);
}

core::Result<void> QuarantineManager::SaveBatchManifest(models::QuarantineBatchManifest const& manifest) {
    if (auto valid = ValidateLocked(manifest.batchId); !valid)
        return std::move(valid).error();
    std::lock_guard lock(m_mutex);
    std::string const batchFolder = BatchFolder(manifest.batchId);
    if (auto created = m_platform.files.CreateDirectories(batchFolder); !created)
        return platform::ToError("create " + batchFolder, created.error());
    return localstore::WriteFileAtomic(m_platform.files, m_platform.crypto, ManifestPath(manifest.batchId),
                                       ManifestText(manifest));
}

std::string QuarantineManager::ManifestText(models::QuarantineBatchManifest const& manifest) {
    ManifestCache& cache = m_manifestCache;
    bool const extends = cache.batchId == manifest.batchId && cache.items.size() <= manifest.items.size() &&
                         std::equal(cache.items.begin(), cache.items.end(), manifest.items.begin());
    if (!extends) {
        cache.batchId = manifest.batchId;
        cache.items.clear();
        cache.itemsText.clear();
    }
    for (std::size_t i = cache.items.size(); i < manifest.items.size(); ++i) {
        // An element of `items` sits two levels deep: every line of its own text moves in by four spaces.
        // Line breaks inside strings are escaped, so every line break here is the printer's.
        std::string const item =
            core::DumpJson(core::JsonCodec<models::QuarantineItem>::Encode(manifest.items[i]), 2);
        if (!cache.itemsText.empty())
            cache.itemsText += ",\n";
        cache.itemsText += "    ";
        for (char const c : item) {
            cache.itemsText += c;
            if (c == '\n')
                cache.itemsText += "    ";
        }
        cache.items.push_back(manifest.items[i]);
    }

    models::QuarantineBatchManifest header;
    header.batchId = manifest.batchId;
    header.createdAt = manifest.createdAt;
    header.totalBytes = manifest.totalBytes;
    std::string text = core::DumpJson(core::JsonCodec<models::QuarantineBatchManifest>::Encode(header), 2);
    if (cache.itemsText.empty())
        return text;
    // The printer ends an empty list as "[]" and the record as "\n}": the items go between the brackets.
    constexpr std::string_view kEmptyTail = "[]\n}";
    text.resize(text.size() - kEmptyTail.size());
    text += "[\n";
    text += cache.itemsText;
    text += "\n  ]\n}";
    return text;
}

core::Result<models::QuarantineBatchManifest> QuarantineManager::ReadManifest(std::string_view batchId) {
    std::string const path = ManifestPath(batchId);
    auto text = m_platform.files.ReadFile(path);
    if (!text)
        return platform::ToError("read " + path, text.error());
    auto json = core::ParseJson(*text);
    if (!json)
        return core::Error::Wrap("parse " + path, json.error());
    auto manifest = core::JsonCodec<models::QuarantineBatchManifest>::Decode(*json);
    if (!manifest)
        return core::Error::Wrap("parse " + path, manifest.error());
    return manifest;
}

core::Result<std::vector<models::QuarantineBatchManifest>> QuarantineManager::ListBatches() {
    std::lock_guard lock(m_mutex);
    std::vector<std::string> folders;
    auto listed = m_platform.files.ListDir(m_baseDir, [&](platform::FileInfo const& entry) {
        if (entry.isDir && !entry.IsReparsePoint())
            folders.push_back(entry.name);
        return true;
    });
    if (!listed)
        return platform::ToError("list " + m_baseDir, listed.error());
    std::vector<models::QuarantineBatchManifest> manifests;
    for (auto const& folder : folders) {
        if (auto manifest = ReadManifest(folder))
            manifests.push_back(std::move(*manifest));
    }
    return manifests;
}

std::optional<std::string> QuarantineManager::RestoreItem(std::string const& batchFolder,
                                                          models::QuarantineItem const& item) {
    auto& files = m_platform.files;
    // The record may have been planted: the stored file can only be the batch folder's entry named by the
    // item's own id, whatever quarantinePath says.
    std::string const stored = winpath::Join(batchFolder, item.id);
    if (winpath::IsUnsafeName(item.id) || item.id == "manifest.json" ||
        !winpath::EqualFold(winpath::Clean(item.quarantinePath), stored))
        return "recovery record names a stored file outside its batch: " + item.quarantinePath;
    auto storedInfo = files.Lstat(stored);
    if (storedInfo && (storedInfo->isDir || storedInfo->IsReparsePoint()))
        return "stored file is not a regular file: " + stored;

    // Nor can it send a file just anywhere: an absolute path that Windows reads as written, outside the
    // system's own locations. Nothing quarantinable ever comes from the Windows folder (its two cleanup
    // rules delete), so no restore may write into it, where an elevated restore would plant system files.
    std::string const original = winpath::Clean(item.originalPath);
    auto canonical = storage::CanonicalPath(files, item.originalPath);
    std::string const windows =
        winpath::Clean(m_platform.environment.Get("WINDIR").value_or(R"(C:\Windows)"));
    if (!winpath::IsAbs(item.originalPath) || !canonical || !winpath::EqualFold(*canonical, original) ||
        storage::IsSystemProtectedPath(m_platform.environment, original) ||
        winpath::IsInside(original, windows))
        return "restore path is not allowed: " + item.originalPath;

    auto existing = files.Lstat(original);
    if (existing || !platform::IsMissing(existing.error()))
        return "original path already exists or cannot be checked: " + item.originalPath;
    if (storage::HasReparseAncestor(files, m_platform.environment, original))
        return "restore path is redirected: " + item.originalPath;
    if (auto created = files.CreateDirectories(winpath::Parent(original)); !created)
        return platform::ToError("failed creating dir for " + item.originalPath, created.error()).Message();

    // Without replacing: a file that appeared since the check above wins, and the stored copy stays.
    auto moved = files.Rename(stored, original, platform::RenameMode::NoReplace);
    if (moved)
        return std::nullopt;
    if (IsTaken(moved.error()))
        return "original path already exists or cannot be checked: " + item.originalPath;
    auto copied = CopyFileNew(files, stored, original);
    if (!copied && IsTaken(copied.error()))
        return "original path already exists or cannot be checked: " + item.originalPath;
    if (!copied)
        return platform::ToError("failed restoring " + item.originalPath, copied.error()).Message();
    (void)files.DeleteFile(stored);
    return std::nullopt;
}

core::Result<models::RestoreResult> QuarantineManager::RestoreBatch(std::string_view batchId) {
    if (auto valid = ValidateLocked(batchId); !valid)
        return std::move(valid).error();
    std::lock_guard lock(m_mutex);
    auto manifest = ReadManifest(batchId);
    if (!manifest)
        return std::move(manifest).error();

    std::string const batchFolder = BatchFolder(batchId);
    models::RestoreResult result;
    std::vector<std::string> problems;
    for (auto& item : manifest->items) {
        if (item.restored)
            continue;
        if (auto problem = RestoreItem(batchFolder, item)) {
            problems.push_back(std::move(*problem));
            continue;
        }
        item.restored = true;
        result.count += 1;
        result.bytesRestored += item.sizeBytes;
    }
    auto written = localstore::WriteJSON(m_platform.files, m_platform.crypto, ManifestPath(batchId),
                                         core::JsonCodec<models::QuarantineBatchManifest>::Encode(*manifest));
    if (!written)
        problems.push_back("Files were restored but the recovery record could not be updated: " +
                           written.error().Message());
    if (!problems.empty())
        result.errors = std::move(problems);
    return result;
}

core::Result<std::int64_t> QuarantineManager::PurgeBatch(std::string_view batchId) {
    if (auto valid = ValidateLocked(batchId); !valid)
        return std::move(valid).error();
    std::lock_guard lock(m_mutex);
    std::string const batchFolder = BatchFolder(batchId);
    auto info = m_platform.files.Lstat(batchFolder);
    if (!info)
        return platform::ToError("read " + batchFolder, info.error());
    if (!info->isDir || info->IsReparsePoint())
        return core::Error("batch folder is not a directory");
    std::int64_t const bytes = TreeBytes(m_platform.files, batchFolder);
    if (auto removed = RemoveTree(m_platform.files, batchFolder); !removed)
        return std::move(removed).error();
    return bytes;
}

std::int64_t QuarantineManager::TotalSizeBytes() {
    std::lock_guard lock(m_mutex);
    return TotalSizeLocked();
}

std::int64_t QuarantineManager::TotalSizeLocked() {
    return TreeBytes(m_platform.files, m_baseDir);
}

core::Result<models::QuarantineInfo> QuarantineManager::Info() {
    models::QuarantineInfo info;
    info.totalSizeBytes = TotalSizeBytes();
    auto manifests = ListBatches();
    if (!manifests)
        return std::move(manifests).error();
    if (!manifests->empty()) {
        info.batches.emplace();
        for (auto const& manifest : *manifests) {
            info.batches->push_back(
                models::QuarantineBatchSummary{manifest.batchId, manifest.createdAt, manifest.totalBytes,
                                               static_cast<std::int64_t>(manifest.items.size())});
        }
    }
    info.directory = m_baseDir;
    return info;
}

} // namespace cleaner
