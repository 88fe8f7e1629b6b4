// Per-profile browser cache rules: one rule for each Chromium profile (Default, Profile N) and each Firefox
// profile found on disk, skipping browsers and profiles reached through a junction or link.
#pragma once

#include "models/cleanup.h"
#include "platform/crypto.h"
#include "platform/environment.h"
#include "platform/files.h"

#include <vector>

namespace privacy {

// Stateless; any thread.
class BrowserScanner {
public:
    BrowserScanner(platform::IFileSystem& files, platform::IEnvironment& environment,
                   platform::ICrypto& crypto)
        : m_files(files)
        , m_environment(environment)
        , m_crypto(crypto) {}

    std::vector<models::CleanRule> CacheRules() const;

private:
    platform::IFileSystem& m_files;
    platform::IEnvironment& m_environment;
    platform::ICrypto& m_crypto;
};

} // namespace privacy
