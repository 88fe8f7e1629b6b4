#include "models/history.h"

template struct core::RecordCodec<models::ActionHistoryEntry>;
