// The quarantine store: files removed by a cleanup or a leftover removal are moved into a batch folder
// below <data folder>\Quarantine, with a manifest.json that says where each came from, so the user can put
// them back or delete them for good. Every operation of one store runs under its single mutex. Anything
// in the data folder may have been written by another program, so a manifest is never trusted to name
// where files go.
#pragma once

#include "core/result.h"
#include "models/cleanup.h"
#include "platform/platform.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace cleaner {

inline constexpr std::string_view kQuarantineFolderName = "Quarantine";
inline constexpr std::string_view kManifestName = "manifest.json";
// Beside the manifest while a run fills its batch: one line per staged file, written before the next file
// moves, so a run cut off at any moment still leaves every moved file listed.
inline constexpr std::string_view kJournalName = "journal.jsonl";
// The rule id of the files a leftover removal moves into an "uninstall_<ns>" batch.
inline constexpr std::string_view kAppLeftoversRuleId = "app_leftovers";

// What a purge did: the bytes it removed (stored files and the batch's records), and one sentence per file
// it could not remove; those files stay listed in the batch, so a retry finishes the job.
struct PurgeResult {
    std::int64_t bytesRemoved = 0;
    std::int64_t filesLeft = 0;
    std::vector<std::string> problems;
};

class QuarantineManager {
public:
    class Batch;

    // <data folder>\Quarantine.
    static core::Result<std::string> DefaultFolder(platform::IEnvironment& environment);
    // Opens the store in `folder` (DefaultFolder when empty), creating it with its parents; fails when it
    // cannot be created. `platform` must outlive the store.
    static core::Result<std::unique_ptr<QuarantineManager>> Create(platform::Platform& platform,
                                                                   std::string folder = {});

    QuarantineManager(QuarantineManager const&) = delete;
    QuarantineManager& operator=(QuarantineManager const&) = delete;

    std::string const& BaseDir() const { return m_baseDir; }
    // The batch's manifest.json (the id is not checked).
    std::string ManifestPath(std::string_view batchId) const;
    // A batch id is one path element: not empty, ".", "..", absolute or carrying a volume or separator
    // ("invalid quarantine batch ID"); its folder must not lie behind a junction or link ("redirected
    // quarantine path is not allowed").
    core::Result<void> ValidateBatchId(std::string_view batchId);

    // Starts a new batch for one run; nothing is written until its first file is staged. The batch must not
    // outlive the store.
    core::Result<std::unique_ptr<Batch>> OpenBatch(std::string batchId, core::Timestamp createdAt);

    // Moves one regular file into the batch (created when missing) under a stored name that no other file
    // of the store has: "<unique nanoseconds>_<file name>", created without replacing anything and retried
    // with a new number when the name is taken. A move across volumes copies, then deletes the source; if
    // the source cannot be deleted the copy goes again and the source stays. No record is written: the
    // caller appends the returned item and saves the manifest (a run uses a Batch instead).
    core::Result<models::QuarantineItem> StageFile(std::string_view batchId, std::string_view ruleId,
                                                   std::string_view sourcePath);
    // Writes the batch's manifest.json in one step.
    core::Result<void> SaveBatchManifest(models::QuarantineBatchManifest const& manifest);
    // Manifests of the batch folders in name order; a batch whose run was cut off is folded from its
    // journal (and, unless a run is still filling it, its manifest written and the journal dropped).
    // Folders without a readable record are left out. Fails only when the quarantine folder cannot be
    // listed.
    core::Result<std::vector<models::QuarantineBatchManifest>> ListBatches();
    // Puts the batch's files back where they came from. Nothing is ever overwritten: an original path that
    // exists (or appears during the move) keeps that item in quarantine. An item is also refused, with its
    // stored copy kept, when its record names a stored file other than "<batch folder>\<its id>", or an
    // original path that is relative, altered by Windows' name rules, system-protected, or behind a link.
    // Fails only when the id is invalid or the batch's records cannot be read; per-file problems are listed.
    // `allowed`, when given, also decides for each item whether its original path is one the batch's kind
    // of removal could have taken it from (the folders of the item's own rule); a refused item keeps its
    // stored copy.
    using RestoreScope = std::function<bool(models::QuarantineItem const& item, std::string const& original)>;
    core::Result<models::RestoreResult> RestoreBatch(std::string_view batchId,
                                                     RestoreScope const& allowed = {});
    // Deletes the batch's files (read-only ones too; links removed, never followed), then its records and
    // folder. A file that cannot be deleted stays, the manifest is rewritten to list exactly what is still
    // held, and the result says so. Fails only when the id is invalid or the batch folder cannot be read.
    core::Result<PurgeResult> PurgeBatch(std::string_view batchId);
    // Bytes of every file below the quarantine folder; unreadable parts count as nothing.
    std::int64_t TotalSizeBytes();
    // The size, the batches as the recovery list shows them, and the folder.
    core::Result<models::QuarantineInfo> Info();

private:
    QuarantineManager(platform::Platform& platform, std::string baseDir);

    core::Result<void> ValidateLocked(std::string_view batchId);
    std::string BatchFolder(std::string_view batchId) const;
    // The batch's record: manifest.json, with the items of a journal left by a cut-off run folded in.
    // `folded` tells whether a journal was there. Called with m_mutex held.
    core::Result<models::QuarantineBatchManifest> ReadManifest(std::string_view batchId, bool& folded);
    // Writes manifest.json (two-space indents, keys in record order). Called with m_mutex held.
    core::Result<void> WriteManifest(models::QuarantineBatchManifest const& manifest);
    // Writes the manifest and drops the journal. Called with m_mutex held.
    core::Result<void> Settle(models::QuarantineBatchManifest const& manifest);
    // Where a move into a batch is recorded: before the move, and again when the move is given up.
    class Journal {
    public:
        virtual ~Journal() = default;
        virtual core::Result<void> Record(models::QuarantineItem const& item) = 0;
        virtual void Abandon(std::string const& id) = 0;
    };

    // Moves the regular file `info` of the held folder `source` into the held batch folder under a fresh
    // stored name, recording it in `journal` (may be null) first. `sourcePath` is the file's path as the
    // record keeps it. Called with m_mutex held.
    core::Result<models::QuarantineItem> MoveIntoBatch(platform::IFolder& batch,
                                                       std::string const& batchFolder,
                                                       std::string_view batchId, std::string_view ruleId,
                                                       std::string_view sourcePath, platform::IFolder& source,
                                                       platform::FileInfo const& info, Journal* journal);
    // The batch folder, created when missing, held open and checked. Called with m_mutex held.
    core::Result<std::unique_ptr<platform::IFolder>> HoldBatchFolder(std::string_view batchId, bool create);
    std::int64_t TotalSizeLocked();
    // One item of a restore; returns the sentence that keeps it in quarantine, or nothing when restored.
    std::optional<std::string> RestoreItem(platform::IFolder& batch, std::string const& batchFolder,
                                           models::QuarantineItem const& item, RestoreScope const& allowed);

    platform::Platform& m_platform;
    std::string const m_baseDir;
    std::mutex m_mutex;                  // serialises every operation of the store
    std::set<std::string> m_openBatches; // batches a run is filling; guarded by m_mutex
};

// One batch being filled by a run. Each staged file's record reaches the batch's journal before the file
// moves (flushed to the disk at least once a second and at the end), so wherever the program stops,
// every moved file stays listed and restorable. Finish writes manifest.json and drops the journal; a batch
// never finished is folded from its journal by the next listing, restore or purge. One thread at a time.
class QuarantineManager::Batch final : private QuarantineManager::Journal {
public:
    ~Batch() override;
    Batch(Batch const&) = delete;
    Batch& operator=(Batch const&) = delete;

    std::string const& Id() const { return m_manifest.batchId; }
    models::QuarantineBatchManifest const& Manifest() const { return m_manifest; }

    // Moves one regular file into the batch and records it. The folder holding the source is opened and
    // checked for links once per folder, not once per file. If the record cannot be written the file stays.
    core::Result<models::QuarantineItem> Stage(std::string_view ruleId, std::string_view sourcePath);
    // The same for the file `entry` of a folder the caller holds (`folderPath` is its path).
    core::Result<models::QuarantineItem> Stage(std::string_view ruleId, platform::IFolder& folder,
                                               std::string const& folderPath,
                                               platform::FileInfo const& entry);
    // Writes the manifest with every staged item and drops the journal; nothing when nothing was staged.
    // Later calls do nothing.
    core::Result<void> Finish();

private:
    friend class QuarantineManager;
    Batch(QuarantineManager& store, models::QuarantineBatchManifest manifest);
    // Creates the batch folder and the journal with its first line. Called with the store's mutex held.
    core::Result<void> StartJournal();
    core::Result<void> Record(models::QuarantineItem const& item) override;
    void Abandon(std::string const& id) override;

    QuarantineManager& m_store;
    std::string const m_folder;
    models::QuarantineBatchManifest m_manifest;
    std::unique_ptr<platform::IFolder> m_held; // the batch folder, once the first file is staged
    std::unique_ptr<platform::IFileWriter> m_journal;
    std::chrono::steady_clock::time_point m_lastFlush;
    std::string m_sourcePath; // the last source folder, held and checked
    std::unique_ptr<platform::IFolder> m_sourceFolder;
    std::string m_line; // the journal line being written, its buffer kept from file to file
    bool m_finished = false;
};

// Copies `source` to a new file `destination` (never replacing one) and flushes it to the disk. A partial
// copy is deleted again. The error's code is the failing call's: 80 when the destination exists.
platform::Result<void> CopyFileNew(platform::IFileSystem& files, std::string const& source,
                                   std::string const& destination);
// The same between held folders: the file `name` of `from` becomes the new file `newName` of `to`.
platform::Result<void> CopyHeldFile(platform::IFolder& from, std::string_view name, platform::IFolder& to,
                                    std::string_view newName);

} // namespace cleaner
