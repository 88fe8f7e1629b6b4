// The registry cleanup area: the reference scans, reviewed cleaning with recovery records, restore and
// .reg export, and the startup-only flow, each change with its history entry.
#pragma once

#include "core/result.h"
#include "models/history.h"
#include "models/registry_review.h"
#include "operations/registry.h"
#include "platform/platform.h"
#include "registryreview/care.h"
#include "registryreview/scan.h"

#include <functional>
#include <string>
#include <vector>

namespace registryreview {

using HistoryRecorder = std::function<core::Result<void>(models::ActionHistoryEntry entry)>;
// Asks the user where to save: title, default file name, filter name and pattern; "" when cancelled.
using SaveDialog =
    std::function<core::Result<std::string>(std::string const& title, std::string const& defaultName,
                                            std::string const& filterName, std::string const& pattern)>;

class RegistryOperations {
public:
    RegistryOperations(platform::Platform& platform, startup::StartupEntries& entries, HistoryRecorder record,
                       SaveDialog save)
        : m_platform(platform)
        , m_scanner(platform)
        , m_care(platform)
        , m_startupCare(platform, m_scanner, entries)
        , m_record(std::move(record))
        , m_save(std::move(save)) {}

    void Register(operations::Registry& registry);

    models::RegistryReviewReport ScanRegistryCare();
    core::Result<models::RegistryReviewReport> ScanRegistryStartupReferences();
    core::Result<models::RegistryCareBackup> CleanRegistryReference(models::RegistryReviewEntry entry);
    core::Result<void> RestoreRegistryReference(std::string id);
    core::Result<std::vector<models::RegistryCareBackup>> ListRegistryRecovery();
    core::Result<std::string> ExportRegistryRecovery(std::string id);
    core::Result<void> CleanMissingRegistryStartup(std::string name, std::string command);
    core::Result<void> RestoreCleanedRegistryStartup(std::string name, std::string command);

private:
    core::Result<void> Record(models::ActionHistoryEntry entry);

    platform::Platform& m_platform;
    Scanner m_scanner;
    CareManager m_care;
    StartupCare m_startupCare;
    HistoryRecorder m_record;
    SaveDialog m_save;
};

} // namespace registryreview
