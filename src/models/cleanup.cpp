#include "models/cleanup.h"

template struct core::RecordCodec<models::CleanRule>;
template struct core::RecordCodec<models::CleanScanItem>;
template struct core::RecordCodec<models::CleanScanResult>;
template struct core::RecordCodec<models::CleanExecutionResult>;
template struct core::RecordCodec<models::QuarantineItem>;
template struct core::RecordCodec<models::QuarantineBatchManifest>;
template struct core::RecordCodec<models::QuarantineBatchSummary>;
template struct core::RecordCodec<models::QuarantineInfo>;
template struct core::RecordCodec<models::RestoreResult>;
template struct core::RecordCodec<models::RecycleBinInfo>;
template struct core::RecordCodec<models::UnifiedOptimizationResult>;

namespace models {

std::string_view CleanupModeName(CleanupMode mode) {
    return mode == CleanupMode::Permanent ? "permanent" : "quarantine";
}

} // namespace models

core::Json core::JsonCodec<models::CleanupMode>::Encode(models::CleanupMode mode) {
    return Json(std::string(models::CleanupModeName(mode)));
}

core::Result<models::CleanupMode> core::JsonCodec<models::CleanupMode>::Decode(Json const& json) {
    if (json.is_string()) {
        std::string const& name = json.get_ref<std::string const&>();
        if (name == "quarantine")
            return models::CleanupMode::Quarantine;
        if (name == "permanent")
            return models::CleanupMode::Permanent;
        return Error("unknown cleanup mode: " + name);
    }
    return Error("unknown cleanup mode: " + DumpJson(json));
}
