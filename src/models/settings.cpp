#include "models/settings.h"

template struct core::RecordCodec<models::AppSettings>;
