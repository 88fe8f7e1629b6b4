// The quarantine store: files removed by a cleanup or a leftover removal are moved into a batch folder
// below <data folder>\Quarantine, with a manifest.json that says where each came from, so the user can put
// them back or delete them for good. Every operation of one store runs under its single mutex. Anything
// in the data folder may have been written by another program, so a manifest is never trusted to name
// where files go.
#pragma once

#include "core/result.h"
#include "models/cleanup.h"
#include "platform/platform.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace cleaner {

inline constexpr std::string_view kQuarantineFolderName = "Quarantine";

class QuarantineManager {
public:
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

    // Moves one regular file into the batch (created when missing) under a stored name that no other file
    // of the store has: "<unique nanoseconds>_<file name>", created without replacing anything and retried
    // with a new number when the name is taken. A move across volumes copies, then deletes the source; if
    // the source cannot be deleted the copy goes again and the source stays. The manifest is not touched:
    // the caller appends the returned item and saves it.
    core::Result<models::QuarantineItem> StageFile(std::string_view batchId, std::string_view ruleId,
                                                   std::string_view sourcePath);
    // Writes the batch's manifest.json in one step.
    core::Result<void> SaveBatchManifest(models::QuarantineBatchManifest const& manifest);
    // Manifests of the batch folders in name order; folders without a readable manifest are left out.
    // Fails only when the quarantine folder cannot be listed.
    core::Result<std::vector<models::QuarantineBatchManifest>> ListBatches();
    // Puts the batch's files back where they came from. Nothing is ever overwritten: an original path that
    // exists (or appears during the move) keeps that item in quarantine. An item is also refused, with its
    // stored copy kept, when its record names a stored file other than "<batch folder>\<its id>", or an
    // original path that is relative, altered by Windows' name rules, system-protected, or behind a link.
    // Fails only when the id is invalid or the manifest cannot be read; per-file problems are listed.
    core::Result<models::RestoreResult> RestoreBatch(std::string_view batchId);
    // Deletes the batch folder with everything in it (links removed, never followed); returns the bytes of
    // its files, the manifest included.
    core::Result<std::int64_t> PurgeBatch(std::string_view batchId);
    // Bytes of every file below the quarantine folder; unreadable parts count as nothing.
    std::int64_t TotalSizeBytes();
    // The size, the batches as the recovery list shows them, and the folder.
    core::Result<models::QuarantineInfo> Info();

private:
    QuarantineManager(platform::Platform& platform, std::string baseDir);

    core::Result<void> ValidateLocked(std::string_view batchId);
    std::string BatchFolder(std::string_view batchId) const;
    core::Result<models::QuarantineBatchManifest> ReadManifest(std::string_view batchId);
    std::int64_t TotalSizeLocked();
    // One item of a restore; returns the sentence that keeps it in quarantine, or nothing when restored.
    std::optional<std::string> RestoreItem(std::string const& batchFolder,
                                           models::QuarantineItem const& item);

    // The manifest's text as WriteJSON would write it. A cleanup saves its batch's manifest after every file
    // it moves, one item longer each time; re-encoding thousands of items per save made large cleanups
    // crawl, so the text of items already written is kept and only new items are encoded.
    std::string ManifestText(models::QuarantineBatchManifest const& manifest);

    // The last manifest saved: its batch, its items, and their text (each item indented as an element of
    // the manifest's `items`, joined by ",\n").
    struct ManifestCache {
        std::string batchId;
        std::vector<models::QuarantineItem> items;
        std::string itemsText;
    };

    platform::Platform& m_platform;
    std::string const m_baseDir;
    std::mutex m_mutex; // serialises every operation of the store: stagings, saves, restores and purges
    ManifestCache m_manifestCache; // guarded by m_mutex
};

// Copies `source` to a new file `destination` (never replacing one) and flushes it to the disk. A partial
// copy is deleted again. The error's code is the failing call's: 80 when the destination exists.
platform::Result<void> CopyFileNew(platform::IFileSystem& files, std::string const& source,
                                   std::string const& destination);

} // namespace cleaner
