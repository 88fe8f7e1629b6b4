/*
 * Moves files into quarantine batches under one base folder, and later restores or purges them.
 * Create settles the base folder; OpenBatch registers a batch ID as open and returns a Batch,
 * whose Stage calls move each file through held folders into the batch folder, writing a journal
 * line before each move. Finish closes the journal and Settle writes the manifest before removing
 * the journal, so a cut-off run still leaves every stored file listed. ReadManifest folds a
 * leftover journal into the manifest, ListBatches settles batches no longer open, and restore and
 * purge refuse a batch still open. m_mutex guards the open-batch set and the store's folder work.
 */
#include "cleaner/quarantine.h"

#include "cleaner/batch_record.h"
#include "cleaner/tree.h"
#include "core/json.h"
#include "core/winpath.h"
#include "localstore/atomic.h"
#include "localstore/data_folder.h"
#include "storage/protection.h"

#include <algorithm>
#include <array>
#include <limits>
#include <set>
#include <string_view>

namespace cleaner {
namespace {

namespace winpath = core::winpath;

// A stored name is taken only when another program (or a file left by a crash) holds it; a few fresh
// numbers are plenty.
constexpr int kStageAttempts = 8;

// Either code means the stored or original name already exists, which callers answer by retrying
// with a fresh name or by reporting the name as taken.
bool IsTaken(platform::SysError const& error) {
    return error.code == platform::kErrorAlreadyExists || error.code == platform::kErrorFileExists;
}

// The local offset is asked for the same instant, so it matches the moment recorded.
core::Timestamp Now(platform::IClock& clock) {
    std::int64_t const now = clock.NowUnixNanos();
    return core::Timestamp::FromUnixNanos(now, clock.LocalOffsetSeconds(now));
}

} // namespace

namespace {

// Copies everything `reader` gives into `writer`, then puts it on the disk and closes the file.
platform::Result<void> CopyStream(platform::IFileReader& reader, platform::IFileWriter& writer) {
    // A 64 KiB buffer, reused for every read of the copy.
    std::array<char, 64 * 1024> buffer{};
    for (;;) {
        auto read = reader.Read(buffer);
        if (!read)
            return std::move(read).error();
        // A read of zero bytes marks the end of the source.
        if (*read == 0)
            break;
        if (auto written = writer.Write(std::string_view(buffer.data(), *read)); !written)
            return written;
    }
    // Flushing before closing makes a write-back failure show up as an error here rather than
    // being lost; the first failure is returned.
    if (auto flushed = writer.Flush(); !flushed)
        return flushed;
    return writer.Close();
}

} // namespace

// Copies `source` into a file that must not exist yet; on any failure after creating it, the
// partial copy is deleted so no half file is left behind.
platform::Result<void> CopyFileNew(platform::IFileSystem& files, std::string const& source,
                                   std::string const& destination) {
    auto reader = files.OpenRead(source);
    if (!reader)
        return std::move(reader).error();
    auto writer = files.Create(destination, platform::CreateMode::New);
    if (!writer)
        return std::move(writer).error();
    // From here on the destination is ours: CreateMode::New made it, so a failure may delete it.
    auto copied = CopyStream(**reader, **writer);
    if (!copied) {
        // Our own writer is released first so its open handle does not stand in the way of the
        // delete.
        writer->reset();
        (void)files.DeleteFile(destination);
    }
    return copied;
}

// Copies between two held folders by name, so neither folder can be swapped for a link during the
// copy; a failed copy deletes what it created, and callers read an exists error as a taken name.
platform::Result<void> CopyHeldFile(platform::IFolder& from, std::string_view name, platform::IFolder& to,
                                    std::string_view newName) {
    auto reader = from.OpenRead(name);
    if (!reader)
        return std::move(reader).error();
    auto writer = to.CreateFile(newName);
    if (!writer)
        return std::move(writer).error();
    auto copied = CopyStream(**reader, **writer);
    if (!copied) {
        writer->reset();
        (void)to.DeleteFile(newName);
    }
    return copied;
}

core::Result<std::string> QuarantineManager::DefaultFolder(platform::IEnvironment& environment) {
    return localstore::DataPath(environment, kQuarantineFolderName);
}

// An empty `folder` means the default data folder. The path is cleaned, refused unless absolute,
// and created with any missing parents before the manager is made.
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

// No check here: every caller validates the batch ID first, so the result lies directly under the
// base folder.
std::string QuarantineManager::BatchFolder(std::string_view batchId) const {
    return winpath::Join(m_baseDir, batchId);
}

std::string QuarantineManager::ManifestPath(std::string_view batchId) const {
    return winpath::Join(BatchFolder(batchId), "manifest.json");
}

// The public form of the batch ID check used by every batch operation.
core::Result<void> QuarantineManager::ValidateBatchId(std::string_view batchId) {
    return ValidateLocked(batchId);
}

// Accepts only one plain name that joins directly under the base: "a\b" fails the base-name
// comparison and "C:x" has a volume name.
core::Result<void> QuarantineManager::ValidateLocked(std::string_view batchId) {
    // IsUnsafeName refuses empty, ".", "..", separators, drive colons, and names Windows would alter.
    if (winpath::IsUnsafeName(batchId) || winpath::IsAbs(batchId) || !winpath::VolumeName(batchId).empty() ||
        winpath::Base(batchId) != batchId)
        return core::Error("invalid quarantine batch ID");
    // Even a valid name is refused when any folder on the way to the batch folder is a reparse
    // point.
    if (storage::HasReparseAncestor(m_platform.files, m_platform.environment, BatchFolder(batchId)))
        return core::Error("redirected quarantine path is not allowed");
    return core::Ok();
}

// Stages one file without a Batch and without a journal. The source must be absolute and not a
// root, since a root such as "C:\" is its own parent and names no file.
core::Result<models::QuarantineItem>
QuarantineManager::StageFile(std::string_view batchId, std::string_view ruleId, std::string_view sourcePath) {
    if (auto valid = ValidateLocked(batchId); !valid)
        return std::move(valid).error();
    std::string const source = winpath::Clean(sourcePath);
    if (!winpath::IsAbs(source) || winpath::EqualFold(winpath::Parent(source), source))
        return core::Error("redirected source path is not allowed");
    auto folder = OpenHeldFolder(m_platform.files, winpath::Parent(source));
    if (!folder)
        return core::Error("redirected source path is not allowed");

    // The lock is taken only after validation and opening the source folder, and covers the stat
    // and the move.
    std::lock_guard lock(m_mutex);
    auto info = (*folder)->Stat(winpath::Base(source));
    if (!info)
        return platform::ToError("read " + source, info.error());
    if (info->isDir || info->IsReparsePoint())
        return core::Error("only regular files can be quarantined");
    // Passing true creates the batch folder when it is missing.
    auto batch = HoldBatchFolder(batchId, true);
    if (!batch)
        return std::move(batch).error();
    return MoveIntoBatch(**batch, BatchFolder(batchId), batchId, ruleId, sourcePath, **folder, *info,
                         nullptr);
}

// Opens the base folder held, then the batch folder through it, so neither can be replaced by a
// link between check and use. With `create`, an existing batch folder is accepted; a reparse point
// in its place is reported as a redirection.
core::Result<std::unique_ptr<platform::IFolder>> QuarantineManager::HoldBatchFolder(std::string_view batchId,
                                                                                    bool create) {
    std::string const batchFolder = BatchFolder(batchId);
    auto base = OpenHeldFolder(m_platform.files, m_baseDir);
    if (!base)
        return core::Error("redirected quarantine path is not allowed");
    if (create) {
        if (auto made = (*base)->CreateDirectory(batchId);
            !made && made.error().code != platform::kErrorAlreadyExists)
            return platform::ToError("create " + batchFolder, made.error());
    }
    auto held = (*base)->OpenFolder(batchId);
    if (!held) {
        if (held.error().code == platform::kErrorReparsePoint)
            return core::Error("redirected quarantine path is not allowed");
        return platform::ToError("open " + batchFolder, held.error());
    }
    return std::move(*held);
}

// Moves one file into the batch under a fresh stored name, recording it first in `journal` when
// one is given. For a file named "log.txt" the ID is "<unique nanoseconds>_log.txt" and the stored
// path is the batch folder joined with that ID.
core::Result<models::QuarantineItem>
QuarantineManager::MoveIntoBatch(platform::IFolder& batch, std::string const& batchFolder,
                                 std::string_view batchId, std::string_view ruleId,
                                 std::string_view sourcePath, platform::IFolder& source,
                                 platform::FileInfo const& info, Journal* journal) {
    std::string const& name = info.name;
    // At most kStageAttempts fresh names are tried before giving up.
    for (int attempt = 0; attempt < kStageAttempts; ++attempt) {
        // Two files of the same name staged in one clock tick must not share a stored name: the number is
        // strictly increasing, and the name is created without replacing, so a taken name is retried.
        models::QuarantineItem item;
        item.id = std::to_string(m_platform.clock.UniqueUnixNanos()) + "_" + name;
        item.batchId = std::string(batchId);
        item.originalPath = std::string(sourcePath);
        item.quarantinePath = winpath::Join(batchFolder, item.id);
        item.sizeBytes = static_cast<std::int64_t>(info.sizeBytes);
        item.quarantinedAt = Now(m_platform.clock);
        item.ruleId = std::string(ruleId);
        // The record goes first: a stop between it and the move leaves a record without its stored file,
        // which reading the journal drops, never a stored file without its record.
        if (journal != nullptr) {
            if (auto recorded = journal->Record(item); !recorded)
                return std::move(recorded).error();
        }
        auto abandon = [&] {
            if (journal != nullptr)
                journal->Abandon(item.id);
        };
        // The move does not replace, so a taken name is abandoned in the journal and retried with
        // a new number.
        auto moved = source.MoveTo(name, batch, item.id);
        if (!moved && IsTaken(moved.error())) {
            abandon();
            continue;
        }
        if (!moved) {
            // Another volume (or a move the system refuses): copy, then delete the source.
            auto copied = CopyHeldFile(source, name, batch, item.id);
            if (!copied && IsTaken(copied.error())) {
                abandon();
                continue;
            }
            if (!copied) {
                abandon();
                return platform::ToError("failed to copy file to quarantine", copied.error());
            }
            // When the source cannot be deleted, the copy is removed too, so the file ends up in
            // one place only and its record is abandoned.
            if (auto deleted = source.DeleteFile(name); !deleted) {
                (void)batch.DeleteFile(item.id);
                abandon();
                return platform::ToError("source could not be removed; original retained", deleted.error());
            }
        }
        // The caller adds the item to its manifest and totals.
        return item;
    }
    return core::Error("failed to copy file to quarantine: no free stored name in " + batchFolder);
}

// Writes a whole manifest for a batch, creating its folder if needed; the journal is left
// untouched.
core::Result<void> QuarantineManager::SaveBatchManifest(models::QuarantineBatchManifest const& manifest) {
    if (auto valid = ValidateLocked(manifest.batchId); !valid)
        return std::move(valid).error();
    std::lock_guard lock(m_mutex);
    std::string const batchFolder = BatchFolder(manifest.batchId);
    if (auto created = m_platform.files.CreateDirectories(batchFolder); !created)
        return platform::ToError("create " + batchFolder, created.error());
    return WriteManifest(manifest);
}

// Only one Batch per ID may be open: the ID stays in m_openBatches until Finish removes it. The
// batch folder itself is not created until the first file is staged.
core::Result<std::unique_ptr<QuarantineManager::Batch>>
QuarantineManager::OpenBatch(std::string batchId, core::Timestamp createdAt) {
    if (auto valid = ValidateLocked(batchId); !valid)
        return std::move(valid).error();
    std::lock_guard lock(m_mutex);
    if (!m_openBatches.insert(batchId).second)
        return core::Error("quarantine batch is already open: " + batchId);
    models::QuarantineBatchManifest manifest;
    manifest.batchId = std::move(batchId);
    manifest.createdAt = createdAt;
    return std::unique_ptr<Batch>(new Batch(*this, std::move(manifest)));
}

// Reads a batch's manifest and, when a journal is present, folds its records in and sets `folded`.
// Without a journal the manifest or its read error is returned; with one, an unreadable manifest
// is replaced by an empty one, so the journal alone still yields the batch.
core::Result<models::QuarantineBatchManifest> QuarantineManager::ReadManifest(std::string_view batchId,
                                                                              bool& folded) {
    folded = false;
    std::string const path = ManifestPath(batchId);
    std::optional<models::QuarantineBatchManifest> manifest;
    std::optional<core::Error> manifestError;
    if (auto text = m_platform.files.ReadFile(path); !text) {
        manifestError = platform::ToError("read " + path, text.error());
    } else if (auto decoded = ParseBatchManifest(*text); !decoded) {
        manifestError = core::Error::Wrap("parse " + path, decoded.error());
    } else {
        manifest = std::move(*decoded);
    }

    std::string const journalPath = winpath::Join(BatchFolder(batchId), kJournalName);
    auto journal = m_platform.files.ReadFile(journalPath);
    if (!journal) {
        if (manifest)
            return std::move(*manifest);
        return std::move(*manifestError);
    }
    folded = true;
    if (!manifest) {
        manifest.emplace();
        manifest->batchId = std::string(batchId);
    }
    // The folder is the batch, whatever a record inside it says.
    manifest->batchId = std::string(batchId);
    JournalRecords records = ParseBatchJournal(*journal);
    // The journal's creation time is used only when the manifest has none.
    if (records.createdAt && manifest->createdAt == core::Timestamp{})
        manifest->createdAt = *records.createdAt;
    std::set<std::string> known;
    for (auto const& item : manifest->items)
        known.insert(item.id);
    // A record whose move never happened, because the run stopped in between, has no stored file and is
    // no recovery copy.
    for (auto& item : records.items) {
        // An ID already in the manifest, or seen earlier in the journal, is counted once.
        if (!known.insert(item.id).second)
            continue;
        // Lstat does not follow a link; folders and reparse points are not stored files and are
        // skipped.
        auto stored = m_platform.files.Lstat(winpath::Join(BatchFolder(batchId), item.id));
        if (!stored || stored->isDir || stored->IsReparsePoint())
            continue;
        item.batchId = std::string(batchId);
        // Sizes come from the file: a planted one must not overflow the total.
        if (item.sizeBytes > 0 &&
            __builtin_add_overflow(manifest->totalBytes, item.sizeBytes, &manifest->totalBytes))
            manifest->totalBytes = std::numeric_limits<std::int64_t>::max();
        manifest->items.push_back(std::move(item));
    }
    return std::move(*manifest);
}

// The manifest is replaced atomically, with an indent of 2, so a reader sees either the old text
// or the new.
core::Result<void> QuarantineManager::WriteManifest(models::QuarantineBatchManifest const& manifest) {
    // The text WriteJSON would write, made without a Json value of every item first: a batch lists up to
    // hundreds of thousands of files.
    std::string text;
    core::JsonCodec<models::QuarantineBatchManifest>::Append(text, manifest, 2);
    return localstore::WriteFileAtomic(m_platform.files, m_platform.crypto, ManifestPath(manifest.batchId),
                                       text);
}

// A journal already missing counts as removed; any other failure to remove it is returned while
// the manifest stays written.
core::Result<void> QuarantineManager::Settle(models::QuarantineBatchManifest const& manifest) {
    auto written = WriteManifest(manifest);
    if (!written)
        return written;
    // Only once the manifest holds every record may the journal go.
    auto const journal = winpath::Join(BatchFolder(manifest.batchId), kJournalName);
    if (auto removed = m_platform.files.DeleteFile(journal);
        !removed && !platform::IsMissing(removed.error()))
        return platform::ToError("remove " + journal, removed.error());
    return core::Ok();
}

// Lists every batch folder that is not a link. A batch whose records cannot be read is skipped
// rather than failing the whole list.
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
        bool folded = false;
        auto manifest = ReadManifest(folder, folded);
        if (!manifest)
            continue;
        // A batch a run is still filling keeps its journal; one whose run was cut off is settled now.
        if (folded && !m_openBatches.contains(folder))
            (void)Settle(*manifest);
        manifests.push_back(std::move(*manifest));
    }
    return manifests;
}

// Restores one item through the held batch folder; returns nothing on success, otherwise the
// sentence explaining why the item stayed.
std::optional<std::string> QuarantineManager::RestoreItem(platform::IFolder& batch,
                                                          std::string const& batchFolder,
                                                          models::QuarantineItem const& item,
                                                          RestoreScope const& allowed) {
    auto& files = m_platform.files;
    // The record may have been planted: the stored file can only be the batch folder's entry named by the
    // item's own id, whatever quarantinePath says.
    std::string const stored = winpath::Join(batchFolder, item.id);
    // The ID must be a plain name other than the manifest or journal, and the recorded stored path
    // must match the folder joined with that ID, compared case-insensitively.
    if (winpath::IsUnsafeName(item.id) || winpath::EqualFold(item.id, kManifestName) ||
        winpath::EqualFold(item.id, kJournalName) ||
        !winpath::EqualFold(winpath::Clean(item.quarantinePath), stored))
        return "recovery record names a stored file outside its batch: " + item.quarantinePath;
    // A missing stored file passes this check and is left for the move and copy below to report.
    auto storedInfo = batch.Stat(item.id);
    if (storedInfo && (storedInfo->isDir || storedInfo->IsReparsePoint()))
        return "stored file is not a regular file: " + stored;

    // Nor can it send a file just anywhere: an absolute path that Windows reads as written, outside the
    // system's own locations. Nothing quarantinable ever comes from the Windows folder (its two cleanup
    // rules delete), so no restore may write into it, where an elevated restore would plant system files.
    // Only the plain drive form: "\\?\", "\\.\", a share, a stream or a name Windows would alter could
    // each name a place other than the one the text seems to say.
    if (!winpath::IsPlainDrivePath(item.originalPath))
        return "restore path is not allowed: " + item.originalPath;
    // The canonical form must equal the cleaned text, so the path means what it says; an empty
    // `allowed` imposes no further limit.
    std::string const original = winpath::Clean(item.originalPath);
    auto canonical = storage::CanonicalPath(files, item.originalPath);
    std::string const windows = winpath::Clean(m_platform.environment.WindowsDirectory());
    if (!canonical || !winpath::EqualFold(*canonical, original) ||
        storage::IsSystemProtectedPath(m_platform.environment, original) ||
        winpath::IsInside(original, windows) || (allowed && !allowed(item, original)))
        return "restore path is not allowed: " + item.originalPath;

    // Anything already there, or a path whose state cannot be read for another reason than
    // absence, stops the restore.
    auto existing = files.Lstat(original);
    if (existing || !platform::IsMissing(existing.error()))
        return "original path already exists or cannot be checked: " + item.originalPath;
    // The folder is held from here on, each missing folder made through its held parent: a folder swapped
    // for a junction after these checks cannot send the file anywhere else.
    auto parent = MakeHeldFolders(files, winpath::Parent(original));
    if (!parent) {
        // The held-folder helper's redirection failure is recognised by its message prefix.
        if (parent.error().Message().starts_with("path is redirected"))
            return "restore path is redirected: " + item.originalPath;
        return "failed creating dir for " + item.originalPath + ": " + parent.error().Message();
    }
    std::string const name = winpath::Base(original);

    // Without replacing: a file that appeared since the check above wins, and the stored copy stays.
    auto moved = batch.MoveTo(item.id, **parent, name);
    if (moved)
        return std::nullopt;
    if (IsTaken(moved.error()))
        return "original path already exists or cannot be checked: " + item.originalPath;
    auto copied = CopyHeldFile(batch, item.id, **parent, name);
    if (!copied && IsTaken(copied.error()))
        return "original path already exists or cannot be checked: " + item.originalPath;
    if (!copied)
        return platform::ToError("failed restoring " + item.originalPath, copied.error()).Message();
    (void)batch.DeleteFile(item.id);
    return std::nullopt;
}

// Restores every item not yet marked restored, counting successes and collecting one problem per
// failed item. With three items, one already restored and one whose original path exists, the
// result is a count of one and a single problem.
core::Result<models::RestoreResult> QuarantineManager::RestoreBatch(std::string_view batchId,
                                                                    RestoreScope const& allowed) {
    if (auto valid = ValidateLocked(batchId); !valid)
        return std::move(valid).error();
    std::lock_guard lock(m_mutex);
    if (m_openBatches.contains(std::string(batchId)))
        return core::Error("quarantine batch is still being filled: " + std::string(batchId));
    bool folded = false;
    auto manifest = ReadManifest(batchId, folded);
    if (!manifest)
        return std::move(manifest).error();

    std::string const batchFolder = BatchFolder(batchId);
    auto batch = HoldBatchFolder(batchId, false);
    if (!batch)
        return std::move(batch).error();
    models::RestoreResult result;
    std::vector<std::string> problems;
    for (auto& item : manifest->items) {
        if (item.restored)
            continue;
        if (auto problem = RestoreItem(**batch, batchFolder, item, allowed)) {
            problems.push_back(std::move(*problem));
            continue;
        }
        item.restored = true;
        result.count += 1;
        // Bytes come from the record, not from the restored file.
        result.bytesRestored += item.sizeBytes;
    }
    // Settling writes the restored flags back, so a later restore skips those items, and removes
    // any journal.
    auto written = Settle(*manifest);
    if (!written)
        problems.push_back("Files were restored but the recovery record could not be updated: " +
                           written.error().Message());
    if (!problems.empty())
        result.errors = std::move(problems);
    return result;
}

// Deletes a batch: stored entries first, then the manifest and journal, then the folder, stopping
// before the records when anything stays.
core::Result<PurgeResult> QuarantineManager::PurgeBatch(std::string_view batchId) {
    if (auto valid = ValidateLocked(batchId); !valid)
        return std::move(valid).error();
    std::lock_guard lock(m_mutex);
    if (m_openBatches.contains(std::string(batchId)))
        return core::Error("quarantine batch is still being filled: " + std::string(batchId));
    auto& files = m_platform.files;
    std::string const batchFolder = BatchFolder(batchId);
    // Lstat refuses a batch folder that is a link, before it is opened held through the base.
    auto info = files.Lstat(batchFolder);
    if (!info)
        return platform::ToError("read " + batchFolder, info.error());
    if (!info->isDir || info->IsReparsePoint())
        return core::Error("batch folder is not a directory");
    auto base = OpenHeldFolder(files, m_baseDir);
    if (!base)
        return core::Error("redirected quarantine path is not allowed");
    auto held = (*base)->OpenFolder(batchId);
    if (!held)
        return held.error().code == platform::kErrorReparsePoint
                   ? core::Error("batch folder is not a directory")
                   : platform::ToError("read " + batchFolder, held.error());
    platform::IFolder& batch = **held;
    bool folded = false;
    // A manifest that cannot be read does not stop the purge; it is only used when some files
    // stay.
    auto manifest = ReadManifest(batchId, folded);

    // Entries are collected first so removing them does not change the listing being walked.
    std::vector<platform::FileInfo> entries;
    auto listed = batch.List([&](platform::FileInfo const& entry) {
        entries.push_back(entry);
        return true;
    });
    if (!listed)
        return platform::ToError("list " + batchFolder, listed.error());

    // The stored files first, the records last: while anything is left, a record must still list it.
    PurgeResult result;
    auto isRecord = [](std::string const& name) {
        return winpath::EqualFold(name, kManifestName) || winpath::EqualFold(name, kJournalName);
    };
    for (auto const& entry : entries) {
        if (isRecord(entry.name))
            continue;
        // The size is measured before removal, since nothing is left to measure afterwards; it is
        // added only when the entry really went.
        std::int64_t const bytes = TreeBytes(files, winpath::Join(batchFolder, entry.name));
        // A read-only file would stop the purge half-way, and every retry with it; a link goes itself,
        // never what it points to.
        if (auto removed = RemoveEntry(batch, batchFolder, entry)) {
            result.bytesRemoved += bytes;
        } else {
            result.filesLeft += 1;
            result.problems.push_back(removed.error().Message());
        }
    }

    // The records go only when every stored entry is gone.
    if (result.problems.empty()) {
        for (auto const& entry : entries) {
            if (!isRecord(entry.name))
                continue;
            std::int64_t const bytes = static_cast<std::int64_t>(entry.sizeBytes);
            if (auto deleted = batch.DeleteFile(entry.name); deleted)
                result.bytesRemoved += bytes;
            else
                result.problems.push_back(
                    platform::ToError("delete " + winpath::Join(batchFolder, entry.name), deleted.error())
                        .Message());
        }
        // The held batch folder is released so the empty folder itself can be removed.
        held->reset();
        // A failed folder removal is reported only when the record deletions all succeeded.
        if (auto gone = (*base)->RemoveEmptyDirectory(batchId); !gone && result.problems.empty())
            result.problems.push_back(platform::ToError("remove " + batchFolder, gone.error()).Message());
        return result;
    }
    // Some files stay: the manifest now lists exactly those, so the recovery list and a retry see them.
    if (manifest) {
        // Items are kept only when their ID is a safe name and the batch folder still holds an
        // entry of that name.
        std::erase_if(manifest->items, [&](models::QuarantineItem const& item) {
            return winpath::IsUnsafeName(item.id) || !batch.Stat(item.id);
        });
        if (auto settled = Settle(*manifest); !settled)
            result.problems.push_back(settled.error().Message());
    }
    return result;
}

// The size of the whole base tree, manifests and journals included.
std::int64_t QuarantineManager::TotalSizeBytes() {
    std::lock_guard lock(m_mutex);
    return TotalSizeLocked();
}

std::int64_t QuarantineManager::TotalSizeLocked() {
    return TreeBytes(m_platform.files, m_baseDir);
}

// The total size and the batch list are read under separate locks. `batches` stays unset when
// there are no batches.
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

// m_lastFlush starts at opening, so the first timed flush happens no sooner than a second later.
QuarantineManager::Batch::Batch(QuarantineManager& store, models::QuarantineBatchManifest manifest)
    : m_store(store)
    , m_folder(store.BatchFolder(manifest.batchId))
    , m_manifest(std::move(manifest))
    , m_lastFlush(std::chrono::steady_clock::now()) {}

// Finish can be called any number of times, so closing here after an explicit Finish does nothing
// more.
QuarantineManager::Batch::~Batch() {
    (void)Finish();
}

// Creates the journal in the held batch folder, creating the folder if needed, and writes a first
// line holding the batch ID and creation time, where ReadManifest finds them. The held folder and
// journal are kept for the rest of the batch's life.
core::Result<void> QuarantineManager::Batch::StartJournal() {
    auto held = m_store.HoldBatchFolder(m_manifest.batchId, true);
    if (!held)
        return std::move(held).error();
    std::string const path = winpath::Join(m_folder, kJournalName);
    auto journal = (*held)->CreateFile(kJournalName);
    if (!journal)
        return platform::ToError("create " + path, journal.error());
    core::Json header = core::Json::object();
    header["batchId"] = m_manifest.batchId;
    header["createdAt"] = core::JsonCodec<core::Timestamp>::Encode(m_manifest.createdAt);
    if (auto written = (*journal)->Write(core::DumpJson(header) + "\n"); !written)
        return platform::ToError("write " + path, written.error());
    m_held = std::move(*held);
    m_journal = std::move(*journal);
    return core::Ok();
}

// Stages a file by path. The source's folder stays held while consecutive files share it, compared
// case-insensitively, and is reopened only when the folder changes.
core::Result<models::QuarantineItem> QuarantineManager::Batch::Stage(std::string_view ruleId,
                                                                     std::string_view sourcePath) {
    auto& files = m_store.m_platform.files;
    std::string const source = winpath::Clean(sourcePath);
    if (!winpath::IsAbs(source) || winpath::EqualFold(winpath::Parent(source), source))
        return core::Error("redirected source path is not allowed");
    // The folder holding the source: opened and checked once per folder, then held.
    std::string const folder = winpath::Parent(source);
    if (!m_sourceFolder || !winpath::EqualFold(folder, m_sourcePath)) {
        m_sourceFolder.reset();
        auto held = OpenHeldFolder(files, folder);
        if (!held)
            return core::Error("redirected source path is not allowed");
        m_sourceFolder = std::move(*held);
        m_sourcePath = folder;
    }
    auto info = m_sourceFolder->Stat(winpath::Base(source));
    if (!info)
        return platform::ToError("read " + source, info.error());
    return Stage(ruleId, *m_sourceFolder, folder, *info);
}

// Stages a file already found in a held folder. Folders and links are refused before the lock; a
// finished batch refuses more files, and the journal starts with the first file.
core::Result<models::QuarantineItem> QuarantineManager::Batch::Stage(std::string_view ruleId,
                                                                     platform::IFolder& folder,
                                                                     std::string const& folderPath,
                                                                     platform::FileInfo const& entry) {
    if (entry.isDir || entry.IsReparsePoint())
        return core::Error("only regular files can be quarantined");
    std::lock_guard lock(m_store.m_mutex);
    if (m_finished)
        return core::Error("quarantine batch is already closed: " + m_manifest.batchId);
    if (!m_journal) {
        if (auto started = StartJournal(); !started)
            return std::move(started).error();
    }
    std::string const sourcePath = winpath::Join(folderPath, entry.name);
    auto item =
        m_store.MoveIntoBatch(*m_held, m_folder, m_manifest.batchId, ruleId, sourcePath, folder, entry, this);
    if (!item)
        return item;
    // The journal is flushed at most once a second, trading a few recent lines on a crash for
    // speed over many files.
    if (auto const now = std::chrono::steady_clock::now(); now - m_lastFlush >= std::chrono::seconds(1)) {
        (void)m_journal->Flush();
        m_lastFlush = now;
    }
    // Totals and items change only after the move succeeded, so the manifest never lists a file
    // that stayed in place.
    m_manifest.totalBytes += item->sizeBytes;
    m_manifest.items.push_back(*item);
    return item;
}

// One reused buffer holds each line. A failed write stops the file before it is moved.
core::Result<void> QuarantineManager::Batch::Record(models::QuarantineItem const& item) {
    // Written directly, not through a Json value: the same bytes, at a small constant cost per file.
    m_line.clear();
    core::JsonCodec<models::QuarantineItem>::Append(m_line, item);
    m_line.push_back('\n');
    if (auto written = m_journal->Write(m_line); !written)
        return platform::ToError("could not record the recovery copy; file left unchanged", written.error());
    return core::Ok();
}

// Marks a record as not moved; a failed write is ignored.
void QuarantineManager::Batch::Abandon(std::string const& id) {
    m_line = "{\"abandoned\":";
    core::AppendJsonString(m_line, id);
    m_line += "}\n";
    (void)m_journal->Write(m_line);
}

// Marks the batch finished and releases its ID even when settling later fails. A batch that never
// staged a file loses its journal and, if empty, its folder; otherwise the manifest is settled.
core::Result<void> QuarantineManager::Batch::Finish() {
    std::lock_guard lock(m_store.m_mutex);
    if (m_finished)
        return core::Ok();
    m_finished = true;
    m_store.m_openBatches.erase(m_manifest.batchId);
    if (!m_journal)
        return core::Ok();
    (void)m_journal->Flush();
    (void)m_journal->Close();
    m_journal.reset();
    if (m_manifest.items.empty()) {
        // Only the first line was written: the batch never held a file.
        (void)m_held->DeleteFile(kJournalName);
        m_held.reset();
        if (auto base = OpenHeldFolder(m_store.m_platform.files, m_store.m_baseDir))
            (void)(*base)->RemoveEmptyDirectory(m_manifest.batchId);
        return core::Ok();
    }
    m_held.reset();
    return m_store.Settle(m_manifest);
}

} // namespace cleaner
