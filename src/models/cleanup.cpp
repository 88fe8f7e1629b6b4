#include "models/cleanup.h"

template struct core::RecordCodec<models::CleanRule>;
template struct core::RecordCodec<models::CleanScanItem>;
template struct core::RecordCodec<models::CleanScanResult>;
template struct core::RecordCodec<models::CleanExecutionResult>;
template struct core::RecordCodec<models::QuarantineItem>;
