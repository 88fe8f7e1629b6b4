#include "models/gaming.h"

template struct core::RecordCodec<models::MemoryProcess>;
template struct core::RecordCodec<models::MemoryTrimResult>;
template struct core::RecordCodec<models::GameSessionConfig>;
template struct core::RecordCodec<models::TimerResolutionInfo>;
template struct core::RecordCodec<models::DisplayRefreshRateInfo>;
