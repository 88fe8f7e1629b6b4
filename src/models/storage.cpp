#include "models/storage.h"

template struct core::RecordCodec<models::StorageItem>;
template struct core::RecordCodec<models::StorageSnapshot>;
template struct core::RecordCodec<models::GrowthDelta>;
