// Readable failure messages: GoogleTest prints these types through PrintTo instead of as raw bytes.
#pragma once

#include "core/result.h"
#include "platform/types.h"

#include <ostream>

namespace platform {
void PrintTo(SysError const& error, std::ostream* out);
} // namespace platform

namespace core {
void PrintTo(Error const& error, std::ostream* out);
} // namespace core
