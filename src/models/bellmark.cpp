#include "models/bellmark.h"

template struct core::RecordCodec<models::BellmarkIncident>;
template struct core::RecordCodec<models::GuidedVerificationResult>;
