// The cleanup rules built from the environment and the browser profiles found on disk, on each backend.
#include "cleaner/rules.h"
#include "contract/contract_test.h"
#include "privacy/cache_rules.h"

#include <algorithm>

namespace contract {
namespace {

class Variables {
public:
    explicit Variables(platform::IEnvironment& env)
        : m_env(env) {}
    ~Variables() {
        for (auto const& [name, value] : m_saved)
            (void)m_env.Set(name, value ? std::optional<std::string_view>(*value) : std::nullopt);
    }
    Variables(Variables const&) = delete;
    Variables& operator=(Variables const&) = delete;

    void Set(std::string const& name, std::optional<std::string> const& value) {
        m_saved.emplace_back(name, m_env.Get(name));
        (void)m_env.Set(name, value ? std::optional<std::string_view>(*value) : std::nullopt);
    }

private:
    platform::IEnvironment& m_env;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

std::vector<std::string> Ids(std::vector<models::CleanRule> const& rules) {
    std::vector<std::string> ids;
    for (auto const& rule : rules)
        ids.push_back(rule.id);
    return ids;
}

models::CleanRule const& ById(std::vector<models::CleanRule> const& rules, std::string const& id) {
    return *std::find_if(rules.begin(), rules.end(), [&](auto const& rule) { return rule.id == id; });
}

} // namespace

TEST_P(CleanRulesContract, BuiltInRulesFollowTheEnvironmentAndItsFallbacks) {
    Variables vars(pc.environment);
    vars.Set("USERPROFILE", R"(C:\Users\Ann)");
    vars.Set("LOCALAPPDATA", R"(C:\Users\Ann\AppData\Local)");
    vars.Set("APPDATA", std::nullopt);
    vars.Set("TEMP", std::nullopt);
    vars.Set("WINDIR", std::nullopt);
    auto const rules = cleaner::GetStandardCleanRules(pc.environment);
    EXPECT_EQ(Ids(rules),
              (std::vector<std::string>{"user_temp", "crash_dumps", "discord_cache", "spotify_cache",
                                        "chrome_cache", "edge_cache", "windows_temp", "explorer_thumbnails",
                                        "directx_cache", "delivery_optimization", "recycle_bin",
                                        "shader_cache_nvidia", "shader_cache_amd"}));
    EXPECT_EQ(ById(rules, "user_temp").targetPaths,
              (std::vector<std::string>{R"(C:\Users\Ann\AppData\Local\Temp)"}));
    EXPECT_EQ(ById(rules, "windows_temp").targetPaths, (std::vector<std::string>{R"(C:\Windows\Temp)"}));
    EXPECT_EQ(ById(rules, "discord_cache").targetPaths,
              (std::vector<std::string>{R"(C:\Users\Ann\AppData\Roaming\discord\Cache)",
                                        R"(C:\Users\Ann\AppData\Roaming\discord\Code Cache)"}));
    auto const& recycle = ById(rules, "recycle_bin");
    EXPECT_FALSE(recycle.targetPaths.has_value());
    EXPECT_FALSE(recycle.excludePatterns.has_value());
    EXPECT_FALSE(recycle.associatedProcessNames.has_value());

    vars.Set("TEMP", R"(D:\Scratch)");
    EXPECT_EQ(ById(cleaner::GetStandardCleanRules(pc.environment), "user_temp").targetPaths,
              (std::vector<std::string>{R"(D:\Scratch)"}));
}

TEST_P(CleanRulesContract, OneCacheRulePerRealBrowserProfile) {
    auto& files = pc.files;
    Variables vars(pc.environment);
    std::string const local = At("Local");
    vars.Set("LOCALAPPDATA", local);
    std::string const chrome = At(R"(Local\Google\Chrome\User Data)");
    for (char const* profile :
         {"Default", "Profile 1", "Profile 2", "System Profile", "Guest Profile", "Profile x"})
        ASSERT_TRUE(files.CreateDirectories(chrome + "\\" + profile));
    ASSERT_TRUE(files.Create(chrome + R"(\Local State)", platform::CreateMode::New));
    std::string const firefox = At(R"(Local\Mozilla\Firefox\Profiles)");
    ASSERT_TRUE(files.CreateDirectories(firefox + R"(\abcd.default-release)"));
    ASSERT_TRUE(files.CreateDirectories(firefox + R"(\efgh.dev)"));
    ASSERT_TRUE(files.Create(firefox + R"(\profiles.ini)", platform::CreateMode::New));

    privacy::BrowserScanner const scanner(files, pc.environment, pc.crypto);
    auto const rules = scanner.CacheRules();
    std::vector<std::string> names;
    for (auto const& rule : rules)
        names.push_back(rule.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Google Chrome \xC2\xB7 Default cache",
                                               "Google Chrome \xC2\xB7 Profile 1 cache",
                                               "Google Chrome \xC2\xB7 Profile 2 cache",
                                               "Mozilla Firefox \xC2\xB7 abcd.default-release cache",
                                               "Mozilla Firefox \xC2\xB7 efgh.dev cache"}));
    EXPECT_EQ(rules[1].targetPaths, (std::vector<std::string>{chrome + R"(\Profile 1\Cache)",
                                                              chrome + R"(\Profile 1\Code Cache)"}));
    EXPECT_EQ(rules[3].targetPaths, (std::vector<std::string>{firefox + R"(\abcd.default-release\cache2)"}));
    EXPECT_EQ(rules[3].associatedProcessNames, (std::vector<std::string>{"firefox.exe"}));
    EXPECT_FALSE(rules[0].excludePatterns.has_value());

    // The id is the SHA-256 of the lower-cased profile path: stable, and blind to letter case.
    std::string lower = chrome + R"(\Default)";
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    auto const expected = pc.crypto.Sha256(lower);
    EXPECT_EQ(rules[0].id,
              "browser_cache_" + core::ToHex(std::span<std::uint8_t const>(expected.data(), 32)));
    vars.Set("LOCALAPPDATA", core::winpath::FoldCase(local));
    auto const again = scanner.CacheRules();
    ASSERT_FALSE(again.empty());
    EXPECT_EQ(again[0].id, rules[0].id);
}

TEST_P(CleanRulesContract, AJunctionedUserDataFolderGivesNoRules) {
    auto& files = pc.files;
    Variables vars(pc.environment);
    vars.Set("LOCALAPPDATA", At("Local"));
    ASSERT_TRUE(files.CreateDirectories(At(R"(Elsewhere\Default)")));
    ASSERT_TRUE(files.CreateDirectories(At(R"(Local\Microsoft\Edge)")));
    if (!backend->MakeFolderLink(At(R"(Local\Microsoft\Edge\User Data)"), At("Elsewhere")))
        GTEST_SKIP() << "WineCannotCreateFolderLinks: Wine 8 fails junction and symbolic link creation";
    privacy::BrowserScanner const scanner(files, pc.environment, pc.crypto);
    EXPECT_TRUE(scanner.CacheRules().empty());
}

TEST_P(CleanRulesContract, ExcludePatternsIgnoreCase) {
    using P = std::vector<std::string>;
    struct Case {
        char const* name;
        P patterns;
        bool excluded;
    };
    Case const cases[] = {
        {"Cookies-journal", {"Cookies*"}, true},
        {"cookies", {"Cookies*"}, true},
        {"data.txt", {"*.lock"}, false},
        {"session.LOCK", {"*.lock"}, true},
        {"UsrClass.dat", {"*usrclass*"}, true},
        {"History-journal", {"History*"}, true},
        {"kelmira-update.log", {"*.lock", "kelmira*"}, true},
        {"thumbcache_256.db", {"*usrclass*", "*.dat", "*.edb"}, false},
        {"a1", {"a[0-9]"}, true},
        {"ab", {"a[0-9]"}, false},
        {"ab", {"a?"}, true},
        {"ab", {"a[", "*b[*"}, false}, // malformed: match nothing, and "b[" is not a plain substring
        {"x*b[y", {"*b[*"}, true},     // ... unless the text itself holds it
        {"anything", {""}, false},
        {"anything", {"*"}, true},
    };
    for (auto const& c : cases)
        EXPECT_EQ(cleaner::IsFileExcluded(c.name, c.patterns), c.excluded)
            << c.name << " / " << c.patterns[0];
}

} // namespace contract
