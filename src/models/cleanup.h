// Records of the cleanup tools: rules, the preview and its items, a run's outcome and quarantined files.
// Member names are the JSON keys; each field table lists them in key order.
#pragma once

#include "core/codec.h"
#include "core/time.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace models {

// The kind of a cleanup rule, as a text so that a kind added later still reads back.
using CleanCategory = std::string;

inline constexpr std::string_view kCategoryTempFiles = "temp_files";
inline constexpr std::string_view kCategoryCrashDumps = "crash_dumps";
inline constexpr std::string_view kCategoryAppCache = "app_cache";
inline constexpr std::string_view kCategoryShaderCache = "shader_cache";

// How a cleanup removes what it approved: moved into a recovery batch, or deleted for good. On the bridge
// and in history texts: "quarantine" and "permanent".
enum class CleanupMode {
    Quarantine,
    Permanent,
};
std::string_view CleanupModeName(CleanupMode mode);

// One cleanup rule. The optional lists are null when the rule has none (the recycle-bin rule has no
// target folders).
struct CleanRule {
    std::string id;
    std::string name;
    std::string description;
    CleanCategory category;
    std::optional<std::vector<std::string>> targetPaths = std::nullopt;
    std::optional<std::vector<std::string>> excludePatterns = std::nullopt;
    bool requiresElevation = false;
    bool supportsQuarantine = false;
    bool isTroubleshootingOnly = false;
    std::optional<std::vector<std::string>> associatedProcessNames = std::nullopt;

    static constexpr auto kFields = std::tuple{
        core::field("id", &CleanRule::id),
        core::field("name", &CleanRule::name),
        core::field("description", &CleanRule::description),
        core::field("category", &CleanRule::category),
        core::field("targetPaths", &CleanRule::targetPaths),
        core::field("excludePatterns", &CleanRule::excludePatterns),
        core::field("requiresElevation", &CleanRule::requiresElevation),
        core::field("supportsQuarantine", &CleanRule::supportsQuarantine),
        core::field("isTroubleshootingOnly", &CleanRule::isTroubleshootingOnly),
        core::field("associatedProcessNames", &CleanRule::associatedProcessNames),
    };

    friend bool operator==(CleanRule const&, CleanRule const&) = default;
};

// One candidate of a cleanup preview, and one item the page sends back to be cleaned.
struct CleanScanItem {
    std::string ruleId;
    std::string ruleName;
    std::string path;
    std::int64_t sizeBytes = 0;
    bool isQuarantinable = false;
    std::string blockedByProcess; // omitted when empty
    std::string skipReason;       // omitted when empty

    static constexpr auto kFields = std::tuple{
        core::field("ruleId", &CleanScanItem::ruleId),
        core::field("ruleName", &CleanScanItem::ruleName),
        core::field("path", &CleanScanItem::path),
        core::field("sizeBytes", &CleanScanItem::sizeBytes),
        core::field("isQuarantinable", &CleanScanItem::isQuarantinable),
        core::field("blockedByProcess", &CleanScanItem::blockedByProcess, core::FieldFlags::OmitEmpty),
        core::field("skipReason", &CleanScanItem::skipReason, core::FieldFlags::OmitEmpty),
    };

    friend bool operator==(CleanScanItem const&, CleanScanItem const&) = default;
};

// A cleanup preview. `items` is [] when nothing was found; `blockedProcesses` is null when no running
// program blocked a rule.
struct CleanScanResult {
    core::Timestamp scannedAt;
    std::int64_t totalCandidateBytes = 0;
    std::int64_t reclaimableBytes = 0;
    std::int64_t quarantinableBytes = 0;
    std::int64_t candidateCount = 0;
    std::vector<CleanScanItem> items;
    std::optional<std::vector<std::string>> blockedProcesses;

    static constexpr auto kFields = std::tuple{
        core::field("scannedAt", &CleanScanResult::scannedAt),
        core::field("totalCandidateBytes", &CleanScanResult::totalCandidateBytes),
        core::field("reclaimableBytes", &CleanScanResult::reclaimableBytes),
        core::field("quarantinableBytes", &CleanScanResult::quarantinableBytes),
        core::field("candidateCount", &CleanScanResult::candidateCount),
        core::field("items", &CleanScanResult::items),
        core::field("blockedProcesses", &CleanScanResult::blockedProcesses),
    };

    friend bool operator==(CleanScanResult const&, CleanScanResult const&) = default;
};

// The outcome of a cleanup run.
struct CleanExecutionResult {
    core::Timestamp executionTime;
    std::int64_t reclaimedBytes = 0;
    std::int64_t quarantinedBytes = 0;
    std::int64_t filesDeleted = 0;
    std::int64_t filesQuarantined = 0;
    std::int64_t filesSkipped = 0;
    std::optional<std::vector<std::string>> errors; // null when nothing went wrong
    std::string quarantineBatchId;                  // omitted when nothing was quarantined
    std::string actionLogId;

    static constexpr auto kFields = std::tuple{
        core::field("executionTime", &CleanExecutionResult::executionTime),
        core::field("reclaimedBytes", &CleanExecutionResult::reclaimedBytes),
        core::field("quarantinedBytes", &CleanExecutionResult::quarantinedBytes),
        core::field("filesDeleted", &CleanExecutionResult::filesDeleted),
        core::field("filesQuarantined", &CleanExecutionResult::filesQuarantined),
        core::field("filesSkipped", &CleanExecutionResult::filesSkipped),
        core::field("errors", &CleanExecutionResult::errors),
        core::field("quarantineBatchId", &CleanExecutionResult::quarantineBatchId,
                    core::FieldFlags::OmitEmpty),
        core::field("actionLogId", &CleanExecutionResult::actionLogId),
    };

    friend bool operator==(CleanExecutionResult const&, CleanExecutionResult const&) = default;
};

// One file held in quarantine; also an element of a batch manifest's `items`.
struct QuarantineItem {
    std::string id;
    std::string batchId;
    std::string originalPath;
    std::string quarantinePath;
    std::int64_t sizeBytes = 0;
    core::Timestamp quarantinedAt;
    std::string ruleId;
    bool restored = false;

    static constexpr auto kFields = std::tuple{
        core::field("id", &QuarantineItem::id),
        core::field("batchId", &QuarantineItem::batchId),
        core::field("originalPath", &QuarantineItem::originalPath),
        core::field("quarantinePath", &QuarantineItem::quarantinePath),
        core::field("sizeBytes", &QuarantineItem::sizeBytes),
        core::field("quarantinedAt", &QuarantineItem::quarantinedAt),
        core::field("ruleId", &QuarantineItem::ruleId),
        core::field("restored", &QuarantineItem::restored),
    };

    friend bool operator==(QuarantineItem const&, QuarantineItem const&) = default;
};

// A quarantine batch's manifest.json: where every stored file came from. Items keep staging order.
struct QuarantineBatchManifest {
    std::string batchId;
    core::Timestamp createdAt;
    std::int64_t totalBytes = 0; // all items ever staged; restores do not reduce it
    std::vector<QuarantineItem> items;

    static constexpr auto kFields = std::tuple{
        core::field("batchId", &QuarantineBatchManifest::batchId),
        core::field("createdAt", &QuarantineBatchManifest::createdAt),
        core::field("totalBytes", &QuarantineBatchManifest::totalBytes),
        core::field("items", &QuarantineBatchManifest::items),
    };

    friend bool operator==(QuarantineBatchManifest const&, QuarantineBatchManifest const&) = default;
};

// One batch as the recovery list shows it; `fileCount` includes restored items.
struct QuarantineBatchSummary {
    std::string batchId;
    core::Timestamp createdAt;
    std::int64_t totalBytes = 0;
    std::int64_t fileCount = 0;

    static constexpr auto kFields = std::tuple{
        core::field("batchId", &QuarantineBatchSummary::batchId),
        core::field("createdAt", &QuarantineBatchSummary::createdAt),
        core::field("totalBytes", &QuarantineBatchSummary::totalBytes),
        core::field("fileCount", &QuarantineBatchSummary::fileCount),
    };

    friend bool operator==(QuarantineBatchSummary const&, QuarantineBatchSummary const&) = default;
};

// The quarantine as a whole. `batches` is null when no readable batch exists.
struct QuarantineInfo {
    std::int64_t totalSizeBytes = 0; // every file below the quarantine folder, manifests included
    std::optional<std::vector<QuarantineBatchSummary>> batches;
    std::string directory;

    static constexpr auto kFields = std::tuple{
        core::field("totalSizeBytes", &QuarantineInfo::totalSizeBytes),
        core::field("batches", &QuarantineInfo::batches),
        core::field("directory", &QuarantineInfo::directory),
    };

    friend bool operator==(QuarantineInfo const&, QuarantineInfo const&) = default;
};

// What one restore did: files put back by this call, and one sentence per file left in quarantine.
struct RestoreResult {
    std::int64_t count = 0;
    std::int64_t bytesRestored = 0;
    std::optional<std::vector<std::string>> errors; // null when none

    static constexpr auto kFields = std::tuple{
        core::field("count", &RestoreResult::count),
        core::field("bytesRestored", &RestoreResult::bytesRestored),
        core::field("errors", &RestoreResult::errors),
    };

    friend bool operator==(RestoreResult const&, RestoreResult const&) = default;
};

// The recycle bins of all drives together.
struct RecycleBinInfo {
    std::int64_t sizeBytes = 0;
    std::string sizeStr;
    std::int64_t numItems = 0;

    static constexpr auto kFields = std::tuple{
        core::field("sizeBytes", &RecycleBinInfo::sizeBytes),
        core::field("sizeStr", &RecycleBinInfo::sizeStr),
        core::field("numItems", &RecycleBinInfo::numItems),
    };

    friend bool operator==(RecycleBinInfo const&, RecycleBinInfo const&) = default;
};

// The one-button optimisation's outcome.
struct UnifiedOptimizationResult {
    std::int64_t cleanedBytes = 0; // deleted bytes only; quarantined bytes are not included
    std::int64_t cleanedFiles = 0; // deleted plus quarantined
    std::int64_t freedRamBytes = 0;
    std::string timerResolution; // "0.50 ms", or empty when unknown
    std::string message;         // empty on failure
    core::Timestamp timestamp;

    static constexpr auto kFields = std::tuple{
        core::field("cleanedBytes", &UnifiedOptimizationResult::cleanedBytes),
        core::field("cleanedFiles", &UnifiedOptimizationResult::cleanedFiles),
        core::field("freedRamBytes", &UnifiedOptimizationResult::freedRamBytes),
        core::field("timerResolution", &UnifiedOptimizationResult::timerResolution),
        core::field("message", &UnifiedOptimizationResult::message),
        core::field("timestamp", &UnifiedOptimizationResult::timestamp),
    };

    friend bool operator==(UnifiedOptimizationResult const&, UnifiedOptimizationResult const&) = default;
};

} // namespace models

// Decoding refuses anything but the two names with a sentence of its own ("unknown cleanup mode: shred"),
// so a bad mode is turned away before any gate is taken.
template <>
struct core::JsonCodec<models::CleanupMode> {
    static constexpr bool kWholeSentence = true;
    static Json Encode(models::CleanupMode mode);
    static Result<models::CleanupMode> Decode(Json const& json);
};

template <>
struct core::JsonCodec<models::CleanRule> : core::RecordCodec<models::CleanRule> {};
template <>
struct core::JsonCodec<models::CleanScanItem> : core::RecordCodec<models::CleanScanItem> {};
template <>
struct core::JsonCodec<models::CleanScanResult> : core::RecordCodec<models::CleanScanResult> {};
template <>
struct core::JsonCodec<models::CleanExecutionResult> : core::RecordCodec<models::CleanExecutionResult> {};
template <>
struct core::JsonCodec<models::QuarantineItem> : core::RecordCodec<models::QuarantineItem> {};
template <>
struct core::JsonCodec<models::QuarantineBatchManifest> : core::RecordCodec<models::QuarantineBatchManifest> {
};
template <>
struct core::JsonCodec<models::QuarantineBatchSummary> : core::RecordCodec<models::QuarantineBatchSummary> {};
template <>
struct core::JsonCodec<models::QuarantineInfo> : core::RecordCodec<models::QuarantineInfo> {};
template <>
struct core::JsonCodec<models::RestoreResult> : core::RecordCodec<models::RestoreResult> {};
template <>
struct core::JsonCodec<models::RecycleBinInfo> : core::RecordCodec<models::RecycleBinInfo> {};
template <>
struct core::JsonCodec<models::UnifiedOptimizationResult>
    : core::RecordCodec<models::UnifiedOptimizationResult> {};

// Compiled once, in cleanup.cpp.
extern template struct core::RecordCodec<models::CleanRule>;
extern template struct core::RecordCodec<models::CleanScanItem>;
extern template struct core::RecordCodec<models::CleanScanResult>;
extern template struct core::RecordCodec<models::CleanExecutionResult>;
extern template struct core::RecordCodec<models::QuarantineItem>;
extern template struct core::RecordCodec<models::QuarantineBatchManifest>;
extern template struct core::RecordCodec<models::QuarantineBatchSummary>;
extern template struct core::RecordCodec<models::QuarantineInfo>;
extern template struct core::RecordCodec<models::RestoreResult>;
extern template struct core::RecordCodec<models::RecycleBinInfo>;
extern template struct core::RecordCodec<models::UnifiedOptimizationResult>;
