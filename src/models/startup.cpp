#include "models/startup.h"

template struct core::RecordCodec<models::StartupEntry>;
template struct core::RecordCodec<models::ServiceEntry>;
template struct core::RecordCodec<models::ScheduledTaskEntry>;
