#include "models/software.h"

template struct core::RecordCodec<models::InstalledApp>;
