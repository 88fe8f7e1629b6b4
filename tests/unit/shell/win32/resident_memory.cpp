#include "../resident_memory.h"

#include <windows.h>

#include <psapi.h>

namespace shell_test {

std::size_t ResidentBytes() {
    PROCESS_MEMORY_COUNTERS counters{};
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters));
    return counters.WorkingSetSize;
}

} // namespace shell_test
