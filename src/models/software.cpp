#include "models/software.h"

template struct core::RecordCodec<models::InstalledApp>;
template struct core::RecordCodec<models::AppLeftoverFolder>;
template struct core::RecordCodec<models::SoftwareLeftoverReview>;
template struct core::RecordCodec<models::SoftwareCleanupResult>;
