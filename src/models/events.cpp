#include "models/events.h"

template struct core::RecordCodec<models::EventLogEntry>;
