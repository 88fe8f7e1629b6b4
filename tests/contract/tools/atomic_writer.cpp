// Writes versions of the interrupted-write payload to the file named by its first argument, forever, until
// it is killed. The version numbers start at the second argument; "written" is printed once the first one
// is complete.
#include "localstore/atomic.h"
#include "platform/win32/win32_platform.h"
#include "support/atomic_payload.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc < 3)
        return 2;
    std::string const target = argv[1];
    std::int64_t version = std::strtoll(argv[2], nullptr, 10);
    platform::win32::Win32Platform system;
    auto& platform = system.Platform();
    for (std::int64_t const first = version;; ++version) {
        (void)localstore::WriteJSON(platform.files, platform.crypto, target,
                                    testsupport::AtomicPayload(version));
        if (version == first) {
            std::fputs("written\n", stdout);
            std::fflush(stdout);
        }
    }
}
