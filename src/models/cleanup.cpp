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
