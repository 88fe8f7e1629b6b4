/*
 * Exposes the registry cleanup area as named operations. Scans, the recovery list and export are
 * bound Free, and the four calls that change the registry are bound Gated. Each change method
 * first bounds the sizes of what the page sent, then hands the work to CareManager or StartupCare.
 * Only after that succeeds does it write a history entry through the optional recorder. Export
 * takes the .reg bytes from CareManager, asks the save dialog for a path and writes the file
 * there.
 */
#include "registryreview/operations.h"

#include "history/kinds.h"

namespace registryreview {
namespace {

using operations::Policy;

// Registry key paths hold at most 255 characters per name and value names 16,383; a value's text is
// bounded here well above anything the scan reports, so a page cannot hand over megabytes.
constexpr std::size_t kMaxKey = 4096 * 3;
// The limits count bytes of UTF-8 text. Each UTF-16 unit takes at most three bytes, so a value
// name of 16,383 characters fits in 49,149 bytes.
constexpr std::size_t kMaxValueName = 16383 * 3;
constexpr std::size_t kMaxCommand = 32767 * 3;

// True when any field of the entry is longer than its limit. valueData is capped at 64 bytes,
// which is still room for a shared DLL count: IsUnsigned32 accepts at most ten digits.
bool Oversized(models::RegistryReviewEntry const& entry) {
    return entry.key.size() > kMaxKey || entry.valueName.size() > kMaxValueName ||
           entry.command.size() > kMaxCommand || entry.name.size() > kMaxCommand ||
           entry.valueData.size() > 64 || entry.detail.size() > kMaxCommand ||
           entry.target.size() > kMaxCommand;
}

} // namespace

// Each name is the one the page calls, and each method is bound on this object, so the object must
// outlive the registry's use of it.
void RegistryOperations::Register(operations::Registry& registry) {
    registry.Bind("ScanRegistryCare", *this, &RegistryOperations::ScanRegistryCare, Policy::Free());
    registry.Bind("ScanRegistryStartupReferences", *this, &RegistryOperations::ScanRegistryStartupReferences,
                  Policy::Free());
    registry.Bind("CleanRegistryReference", *this, &RegistryOperations::CleanRegistryReference,
                  Policy::Gated());
    registry.Bind("RestoreRegistryReference", *this, &RegistryOperations::RestoreRegistryReference,
                  Policy::Gated());
    registry.Bind("ListRegistryRecovery", *this, &RegistryOperations::ListRegistryRecovery, Policy::Free());
    registry.Bind("ExportRegistryRecovery", *this, &RegistryOperations::ExportRegistryRecovery,
                  Policy::Free());
    registry.Bind("CleanMissingRegistryStartup", *this, &RegistryOperations::CleanMissingRegistryStartup,
                  Policy::Gated());
    registry.Bind("RestoreCleanedRegistryStartup", *this, &RegistryOperations::RestoreCleanedRegistryStartup,
                  Policy::Gated());
}

// Without a recorder, history is skipped and the change still counts as done.
core::Result<void> RegistryOperations::Record(models::ActionHistoryEntry entry) {
    if (!m_record)
        return core::Ok();
    return m_record(std::move(entry));
}

// ScanCare returns its report directly, while Scan can fail and returns a Result.
models::RegistryReviewReport RegistryOperations::ScanRegistryCare() {
    return m_scanner.ScanCare();
}

core::Result<models::RegistryReviewReport> RegistryOperations::ScanRegistryStartupReferences() {
    return m_scanner.Scan();
}

// The size check rejects before any registry access. CareManager::Clean then removes the value
// with its recovery record on disk. History is written last, from the record's own entry fields
// rather than the page's copy. A history failure is wrapped in a message saying the clean and its
// recovery already happened, because the value is gone by then.
core::Result<models::RegistryCareBackup>
RegistryOperations::CleanRegistryReference(models::RegistryReviewEntry entry) {
    if (Oversized(entry))
        return core::Error("invalid registry reference");
    auto record = m_care.Clean(entry);
    if (!record)
        return record;
    auto recorded = Record(history::NewEntry(
        history::kinds::RegistryClean, history::NewId(history::kinds::RegistryClean, m_platform.clock),
        "Cleaned missing " + record->entry.category + " reference: " + record->entry.name,
        record->entry.key + " | value: " + record->entry.valueName + " | recovery ID: " + record->id));
    if (!recorded)
        return core::Error::Wrap("reference cleaned and recovery saved; history could not be saved",
                                 recorded.error());
    return record;
}

core::Result<void> RegistryOperations::RestoreRegistryReference(std::string id) {
    // A failed restore is passed on as it is, and no history is written for it.
    if (auto restored = m_care.Restore(id); !restored)
        return std::move(restored).error();
    // A history failure here is returned unwrapped, even though the value has already been
    // restored.
    return Record(history::NewEntry(history::kinds::RegistryRestore,
                                    history::NewId(history::kinds::RegistryRestore, m_platform.clock),
                                    "Restored original registry reference", "Recovery ID: " + id));
}

core::Result<std::vector<models::RegistryCareBackup>> RegistryOperations::ListRegistryRecovery() {
    return m_care.List();
}

core::Result<std::string> RegistryOperations::ExportRegistryRecovery(std::string id) {
    // The bytes are built before the dialog opens, so an id that CareManager refuses fails without
    // asking the user anything.
    auto bytes = m_care.Export(id);
    if (!bytes)
        return std::move(bytes).error();
    if (!m_save)
        return core::Error("dialogs need the desktop window");
    auto path = m_save("Export original registry value", "Kelmira-registry-" + id + ".reg",
                       "Registry recovery", "*.reg");
    if (!path)
        return path;
    // An empty path means the dialog was cancelled; it yields an empty string rather than an
    // error.
    if (path->empty())
        return std::string();
    // Truncate replaces any existing file at the chosen path. A failure to create, write or close
    // is reported against that path, and on success the path is returned.
    auto writer = m_platform.files.Create(*path, platform::CreateMode::Truncate);
    if (!writer)
        return platform::ToError("write " + *path, writer.error());
    if (auto written = (*writer)->Write(*bytes); !written)
        return platform::ToError("write " + *path, written.error());
    if (auto closed = (*writer)->Close(); !closed)
        return platform::ToError("write " + *path, closed.error());
    return path;
}

core::Result<void> RegistryOperations::CleanMissingRegistryStartup(std::string name, std::string command) {
    // A name or command longer than the registry allows cannot match any scanned entry, so it is
    // answered as an entry that is gone.
    if (name.size() > kMaxValueName || command.size() > kMaxCommand)
        return core::Error("entry is no longer present; scan again");
    if (auto cleaned = m_startupCare.CleanMissing(name, command); !cleaned)
        return cleaned;
    return Record(
        history::NewEntry(history::kinds::RegistryStartupClean,
                          history::NewId(history::kinds::RegistryStartupClean, m_platform.clock),
                          "Removed broken startup reference: " + name,
                          "Original value preserved in HKCU RunDisabled. Restore in Startup & background."));
}

core::Result<void> RegistryOperations::RestoreCleanedRegistryStartup(std::string name, std::string command) {
    // The same bound as cleaning, answered with the message for a changed backup.
    if (name.size() > kMaxValueName || command.size() > kMaxCommand)
        return core::Error("backup changed; review it in Startup & background");
    if (auto restored = m_startupCare.RestoreCleaned(name, command); !restored)
        return restored;
    return Record(history::NewEntry(history::kinds::RegistryStartupRestore,
                                    history::NewId(history::kinds::RegistryStartupRestore, m_platform.clock),
                                    "Restored startup reference: " + name,
                                    "Moved original value from HKCU RunDisabled back to Run."));
}

} // namespace registryreview
