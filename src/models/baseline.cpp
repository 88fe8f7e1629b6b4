#include "models/baseline.h"

template struct core::RecordCodec<models::BaselineSnapshot>;
template struct core::RecordCodec<models::AppUpdateDelta>;
template struct core::RecordCodec<models::InvestigationLead>;
template struct core::RecordCodec<models::BaselineDelta>;
