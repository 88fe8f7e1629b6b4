#include "models/startup.h"

template struct core::RecordCodec<models::StartupEntry>;
