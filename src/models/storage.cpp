#include "models/storage.h"

template struct core::RecordCodec<models::StorageItem>;
template struct core::RecordCodec<models::StorageSnapshot>;
template struct core::RecordCodec<models::GrowthDelta>;
template struct core::RecordCodec<models::StorageScanProgress>;
template struct core::RecordCodec<models::LargestFileInfo>;
template struct core::RecordCodec<models::DuplicateCandidate>;
template struct core::RecordCodec<models::DuplicateCandidateGroup>;
template struct core::RecordCodec<models::DuplicateSearchResult>;
template struct core::RecordCodec<models::EmptyFolderInfo>;
template struct core::RecordCodec<models::StorageSnapshotSummary>;
