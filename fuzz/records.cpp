// Every record family's decoder on any JSON text (a planted file, a page's argument): decoding never
// fails other than with an error, and a record that decodes encodes to JSON that decodes to the same JSON.
#include "core/codec.h"
#include "core/json.h"
#include "core/map_codec.h"
#include "models/baseline.h"
#include "models/bellmark.h"
#include "models/cleanup.h"
#include "models/events.h"
#include "models/gaming.h"
#include "models/history.h"
#include "models/registry_review.h"
#include "models/settings.h"
#include "models/software.h"
#include "models/startup.h"
#include "models/storage.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

namespace {

template <typename T>
void RoundTrip(core::Json const& json) {
    auto decoded = core::JsonCodec<T>::Decode(json);
    if (!decoded)
        return;
    core::Json const once = core::JsonCodec<T>::Encode(*decoded);
    auto again = core::JsonCodec<T>::Decode(once);
    if (!again || core::JsonCodec<T>::Encode(*again) != once)
        std::abort();
}

template <typename... T>
void RoundTripAll(core::Json const& json) {
    (RoundTrip<T>(json), ...);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    auto parsed = core::ParseJson(std::string_view(reinterpret_cast<char const*>(data), size));
    if (!parsed)
        return 0;
    RoundTripAll<
        models::BellmarkIncident, models::GuidedVerificationResult, models::CleanupMode, models::CleanRule,
        models::CleanScanItem, models::CleanScanResult, models::CleanExecutionResult, models::QuarantineItem,
        models::QuarantineBatchManifest, models::QuarantineBatchSummary, models::QuarantineInfo,
        models::RestoreResult, models::RecycleBinInfo, models::UnifiedOptimizationResult,
        models::EventLogEntry, models::MemoryProcess, models::MemoryTrimResult, models::GameSessionConfig,
        models::TimerResolutionInfo, models::DisplayRefreshRateInfo, models::ActionHistoryEntry,
        models::RegistryReviewEntry, models::RegistryReviewReport, models::AppSettings,
        models::CleanupPreferences, models::InstalledApp, models::StartupEntry, models::StorageItem,
        models::StorageSnapshot, models::GrowthDelta, models::StorageScanProgress, models::LargestFileInfo,
        models::DuplicateCandidateGroup, models::DuplicateSearchResult, models::EmptyFolderInfo,
        models::StorageSnapshotSummary, models::ServiceEntry, models::ScheduledTaskEntry,
        models::AppLeftoverFolder, models::SoftwareLeftoverReview, models::SoftwareCleanupResult,
        models::BaselineSnapshot, models::AppUpdateDelta, models::InvestigationLead, models::BaselineDelta>(
        *parsed);
    // A list of records, as files and arguments hold them.
    RoundTrip<std::vector<models::ActionHistoryEntry>>(*parsed);
    RoundTrip<std::vector<models::CleanScanItem>>(*parsed);
    // A dictionary of sizes, as a baseline's storage usage holds it.
    RoundTrip<std::map<std::string, std::int64_t>>(*parsed);
    return 0;
}
