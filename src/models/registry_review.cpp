#include "models/registry_review.h"

template struct core::RecordCodec<models::RegistryReviewEntry>;
template struct core::RecordCodec<models::RegistryReviewReport>;
template struct core::RecordCodec<models::RegistryCareBackup>;
