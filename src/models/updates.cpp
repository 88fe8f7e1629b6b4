#include "models/updates.h"

template struct core::RecordCodec<models::SoftwareUpdate>;
template struct core::RecordCodec<models::SoftwareUpdateResult>;
template struct core::RecordCodec<models::SoftwareUpdateProgressEvent>;
