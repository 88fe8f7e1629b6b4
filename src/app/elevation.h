// Elevation: whether this process runs elevated, the compatibility entry that makes every start ask for
// elevation, and starting an elevated copy.
#pragma once

#include "core/result.h"
#include "platform/platform.h"

namespace app {

class Elevation {
public:
    explicit Elevation(platform::Platform& platform)
        : m_platform(platform) {}

    core::Result<bool> IsProcessElevated();
    // Writes (true) or removes (false) the compatibility entry for this executable. Removing an entry that
    // is not there is success.
    core::Result<void> ConfigureStartAsAdmin(bool enabled);
    // Starts an elevated copy of this executable; the caller quits this one.
    core::Result<void> StartElevatedCopy();

private:
    platform::Platform& m_platform;
};

} // namespace app
