// Per-profile browser cache rules: one rule for each Chromium profile (Default, Profile N) and each Firefox
// profile found on disk, skipping browsers and profiles reached through a junction or link.
#pragma once

#include "models/cleanup.h"
#include "platform/crypto.h"
#include "platform/environment.h"
#include "platform/files.h"

#include <string>
#include <utility>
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

    // Rule ids hash the profile folder lower-cased by Unicode's rules, so the id stays the same however the
    // folder's case is written ("browser_cache_" and 64 hex digits).
    std::vector<models::CleanRule> CacheRules() const;
    // For each current rule whose id was different when only ASCII letters were lower-cased (a folder with
    // other capital letters in it): the old id and the new one, for saved selections to follow.
    std::vector<std::pair<std::string, std::string>> RenamedIds() const;

private:
    std::string RuleId(std::string const& key) const;

    platform::IFileSystem& m_files;
    platform::IEnvironment& m_environment;
    platform::ICrypto& m_crypto;
};

} // namespace privacy
