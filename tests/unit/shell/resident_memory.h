// The test process's resident memory, to see that hostile input does not make the server hold on to it.
#pragma once

#include <cstddef>

namespace shell_test {

// Bytes of the process's memory resident now (the working set on Windows).
std::size_t ResidentBytes();

} // namespace shell_test
