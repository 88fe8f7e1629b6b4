// Reviewed removal of registry references with recovery: before a value is deleted its recovery record is
// on disk; a record puts the value back exactly or becomes a .reg file. Every step compares the live
// registry with what was scanned and refuses when anything changed. Records live in the data folder, where
// any program of the user can write, so each one is validated in full before it is used.
#pragma once

#include "core/result.h"
#include "models/registry_review.h"
#include "models/startup.h"
#include "platform/platform.h"
#include "registryreview/scan.h"
#include "startup/entries.h"

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace registryreview {

inline constexpr std::string_view kRecoveryFolderName = "RegistryRecovery";
inline constexpr std::uint64_t kMaxRecordBytes = 1048576;

inline constexpr std::string_view kStatePrepared = "prepared";
inline constexpr std::string_view kStateCleaned = "cleaned";
inline constexpr std::string_view kStateRestored = "restored";

// The current data of a value as the care steps compare it: shared DLL counters as decimal text, every
// other value as its unexpanded string, with its type.
struct LiveValue {
    std::string data;
    std::uint32_t type = 0;
};

class CareManager {
public:
    // `folder` empty: RegistryRecovery in the data folder.
    CareManager(platform::Platform& platform, std::string folder = {});

    core::Result<models::RegistryCareBackup> Clean(models::RegistryReviewEntry const& entry);
    core::Result<std::vector<models::RegistryCareBackup>> List();
    core::Result<models::RegistryCareBackup> Restore(std::string const& id);
    core::Result<std::string> Export(std::string const& id);

    // A record loaded and validated in full.
    core::Result<models::RegistryCareBackup> ReadBackup(std::string const& id);

private:
    core::Result<std::string> Folder();
    core::Result<LiveValue> Read(models::RegistryReviewEntry const& entry);
    core::Result<void> Save(models::RegistryCareBackup const& record);

    platform::Platform& m_platform;
    std::string m_folder;
    std::mutex m_mutex; // one care step at a time
};

// A record file's text decoded: at most kMaxRecordBytes, a JSON object of the record's shape. The identity,
// cleanup-rule and state checks come after (CareManager::ReadBackup).
core::Result<models::RegistryCareBackup> DecodeBackup(std::string_view text);

// 32 lower-case hexadecimal digits.
bool ValidBackupId(std::string_view id);

// The registry-editor file for one recorded reference: UTF-16LE with its byte-order mark, CRLF lines.
core::Result<std::string> ExportBytes(models::RegistryReviewEntry const& entry);

// The startup-only flow: a missing sign-in command is parked in RunDisabled and moved back from there.
class StartupCare {
public:
    StartupCare(platform::Platform& platform, Scanner& scanner, startup::StartupEntries& entries)
        : m_platform(platform)
        , m_scanner(scanner)
        , m_entries(entries) {}

    core::Result<void> CleanMissing(std::string const& name, std::string const& command);
    core::Result<void> RestoreCleaned(std::string const& name, std::string const& command);

private:
    platform::Platform& m_platform;
    Scanner& m_scanner;
    startup::StartupEntries& m_entries;
};

} // namespace registryreview
