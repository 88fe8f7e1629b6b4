// The registry reference scan: every selected location that points at a file, checked on disk. It never
// changes anything.
#pragma once

#include "core/result.h"
#include "models/registry_review.h"
#include "platform/platform.h"

namespace registryreview {

class Scanner {
public:
    explicit Scanner(platform::Platform& platform)
        : m_platform(platform) {}

    // Startup, application paths, uninstall icons and COM classes per scope, then shared DLL counters and
    // fonts. Unreadable places become notices or "review" entries; never fails.
    models::RegistryReviewReport ScanCare();
    // The current user's Run values only, sorted by name. Fails only when the key exists but cannot be
    // read.
    core::Result<models::RegistryReviewReport> Scan();

private:
    platform::Platform& m_platform;
};

} // namespace registryreview
