#include "privacy/cache_rules.h"

#include "cleaner/rules.h"
#include "core/ids.h"
#include "core/text.h"
#include "core/winpath.h"
#include "storage/protection.h"

namespace privacy {
namespace {

enum class BrowserKind {
    Chromium,
    Firefox,
};

struct Browser {
    std::string_view name;
    std::initializer_list<std::string_view> base; // below local app data
    BrowserKind kind;
    std::string_view process;
};

constexpr std::size_t kMaxRulesPerBrowser = 100;

// "Profile" followed by a space and one or more digits, nothing else.
bool IsNumberedProfile(std::string_view name) {
    constexpr std::string_view kPrefix = "Profile ";
    if (!name.starts_with(kPrefix) || name.size() == kPrefix.size())
        return false;
    for (char const c : name.substr(kPrefix.size())) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

} // namespace

std::string BrowserScanner::RuleId(std::string const& key) const {
    auto const digest = m_crypto.Sha256(key);
    return "browser_cache_" + core::ToHex(std::span<std::uint8_t const>(digest.data(), digest.size()));
}

std::vector<std::pair<std::string, std::string>> BrowserScanner::RenamedIds() const {
    std::vector<std::pair<std::string, std::string>> renamed;
    for (auto const& rule : CacheRules()) {
        if (!rule.targetPaths || rule.targetPaths->empty())
            continue;
        std::string const folder = core::winpath::Parent(rule.targetPaths->front());
        std::string oldId = RuleId(core::AsciiLower(folder));
        if (oldId != rule.id)
            renamed.emplace_back(std::move(oldId), rule.id);
    }
    return renamed;
}

std::vector<models::CleanRule> BrowserScanner::CacheRules() const {
    static Browser const kBrowsers[] = {
        {"Google Chrome", {"Google", "Chrome", "User Data"}, BrowserKind::Chromium, "chrome.exe"},
        {"Microsoft Edge", {"Microsoft", "Edge", "User Data"}, BrowserKind::Chromium, "msedge.exe"},
        {"Brave Browser",
         {"BraveSoftware", "Brave-Browser", "User Data"},
         BrowserKind::Chromium,
         "brave.exe"},
        {"Mozilla Firefox", {"Mozilla", "Firefox", "Profiles"}, BrowserKind::Firefox, "firefox.exe"},
    };
    std::string const localAppData = cleaner::ResolveRoots(m_environment).localAppData;
    std::vector<models::CleanRule> rules;
    for (auto const& browser : kBrowsers) {
        std::string base = localAppData;
        for (std::string_view const element : browser.base)
            base = core::winpath::Join(base, element);
        // A junctioned user-data folder could lead anywhere; its contents are not offered for cleaning.
        if (storage::HasReparseAncestor(m_files, m_environment, base))
            continue;
        std::vector<std::string> profiles;
        auto listed = m_files.ListDir(base, [&](platform::FileInfo const& entry) {
            if (!entry.isDir)
                return true;
            if (browser.kind == BrowserKind::Chromium && entry.name != "Default" &&
                !IsNumberedProfile(entry.name))
                return true;
            profiles.push_back(entry.name);
            return true;
        });
        if (!listed)
            continue;
        std::size_t added = 0;
        for (auto const& profile : profiles) {
            if (added >= kMaxRulesPerBrowser)
                break;
            std::string const folder = core::winpath::Join(base, profile);
            if (storage::HasReparseAncestor(m_files, m_environment, folder))
                continue;
            models::CleanRule rule;
            rule.id = RuleId(core::UnicodeLower(folder));
            rule.name = std::string(browser.name) + " \xC2\xB7 " + profile + " cache";
            rule.description =
                "Temporary web content and bytecode. Logins, passwords, history, bookmarks and "
                "sessions stay outside these cache paths. Close the browser before cleaning.";
            rule.category = std::string(models::kCategoryAppCache);
            if (browser.kind == BrowserKind::Chromium)
                rule.targetPaths = std::vector<std::string>{core::winpath::Join(folder, "Cache"),
                                                            core::winpath::Join(folder, "Code Cache")};
            else
                rule.targetPaths = std::vector<std::string>{core::winpath::Join(folder, "cache2")};
            rule.supportsQuarantine = true;
            rule.associatedProcessNames = std::vector<std::string>{std::string(browser.process)};
            rules.push_back(std::move(rule));
            ++added;
        }
    }
    return rules;
}

} // namespace privacy
