// Settings and the history store through the operation table, including the files they start from.
#include "app/composition.h"
#include "core/codec.h"
#include "core/ids.h"
#include "core/text.h"
#include "history/kinds.h"
#include "privacy/cache_rules.h"
#include "support/args.h"
#include "support/test_pc.h"

#include <optional>

#include <gtest/gtest.h>

namespace {

constexpr char kSettingsFile[] = R"(C:\Users\Ann\AppData\Local\Kelmira\settings.json)";
std::vector<std::string> const kPersonal = {R"(C:\Users\Ann\Documents)", R"(C:\Users\Ann\Desktop)",
                                            R"(C:\Users\Ann\Downloads)", R"(C:\Users\Ann\Saved Games)"};

// Starts the App on demand, so a test can prepare the data folder first.
class SettingsTest : public ::testing::Test {
protected:
    // Constructs the composition over the simulated PC; tests that call this first can plant files
    // or variables on pc before anything reads them.
    void Start() { kelmira.emplace(pc.Platform()); }
    // Starts the composition lazily on the first call, so a test that only prepares files through
    // pc.Builder() still sees them when the first operation runs.
    core::Result<core::Json> Call(std::string_view name, core::Json const& params) {
        if (!kelmira)
            Start();
        return kelmira->Operations().Call(name, params);
    }
    // Returns "(succeeded)" instead of an empty string on success, so an EXPECT_EQ against an
    // expected error message shows a readable mismatch.
    std::string ErrorOf(std::string_view name, core::Json const& params) {
        auto result = Call(name, params);
        return result ? "(succeeded)" : result.error().Message();
    }
    // Records a test failure but still returns a default-constructed AppSettings when GetSettings
    // fails, so the calling test keeps running and reports its own mismatches.
    models::AppSettings Settings() {
        auto got = Call("GetSettings", Args());
        EXPECT_TRUE(got) << got.error().Message();
        return got ? *core::JsonCodec<models::AppSettings>::Decode(*got) : models::AppSettings{};
    }
    // Reads through the simulated file system and yields nullopt when the read fails, so tests can
    // tell "no file" apart from an empty file.
    std::optional<std::string> FileText(std::string const& path = kSettingsFile) {
        auto text = pc.Platform().files.ReadFile(path);
        return text ? std::optional<std::string>(*text) : std::nullopt;
    }

    TestPc pc;
    // Declared after pc, so members are destroyed in reverse order and the composition goes away
    // before the simulated PC it was built on.
    std::optional<app::Composition> kelmira;
};

// The first GetSettings on an empty data folder both returns the defaults and writes a settings
// file that already contains the list and schedule keys.
TEST_F(SettingsTest, FirstStartWritesTheDefaults) {
    auto const settings = Settings();
    EXPECT_EQ(settings.protectedFolders, kPersonal);
    EXPECT_EQ(settings.memoryTargetMB, 512);
    EXPECT_EQ(settings.gameMemoryThreshold, 85);
    EXPECT_EQ(settings.theme, "oled");
    EXPECT_EQ(settings.accentColor, "cyan");
    EXPECT_EQ(settings.quickCleanCategories, (std::vector<std::string>{"user_temp", "windows_temp"}));
    // Checks the raw file rather than the decoded struct, because the empty lists must be stored
    // as arrays and not left out.
    auto const file = core::ParseJson(*FileText());
    ASSERT_TRUE(file);
    EXPECT_EQ((*file)["favoriteTools"], core::Json::array());
    EXPECT_EQ((*file)["cleanupRuleIDs"], core::Json::array());
    EXPECT_EQ((*file)["autoCleanSchedule"], "disabled");
    // The page never sees a null list.
    auto const raw = *Call("GetSettings", Args());
    for (auto const& [key, value] : raw.items())
        EXPECT_FALSE(value.is_null()) << key;
}

// An unknown key is ignored and a null value falls back to its default; here accentColor stays
// "cyan" while the theme from the file is kept.
TEST_F(SettingsTest, AFileWithSomeKeysKeepsTheDefaultsForTheRest) {
    pc.Builder().TextFile(kSettingsFile, R"({"theme":"charcoal","unknownKey":[1,2],"accentColor":null})");
    auto const settings = Settings();
    EXPECT_EQ(settings.theme, "charcoal");
    EXPECT_EQ(settings.accentColor, "cyan");
    EXPECT_EQ(settings.protectedFolders, kPersonal);
    EXPECT_EQ(settings.quarantineRetentionDays, 14);
}

// Any program of the user can write settings.json: what it plants passes the checks a save applies.
TEST_F(SettingsTest, APlantedFileCannotDropProtectionOrSetWhatASaveRefuses) {
    // A file that lists only an extra folder cannot remove the personal folders; the loaded list
    // is the four personal folders followed by the planted one.
    pc.Builder().TextFile(kSettingsFile, R"({"protectedFolders":["D:\\Games"],"theme":"charcoal"})");
    auto const settings = Settings();
    std::vector<std::string> expected = kPersonal;
    expected.push_back(R"(D:\Games)");
    EXPECT_EQ(settings.protectedFolders, expected);

    // A separate PC is used so that the invalid theme is the only fault; loading fails with a
    // sentence naming the check, and the file bytes stay exactly as planted.
    TestPc planted;
    planted.Builder().TextFile(kSettingsFile, R"({"theme":"neon"})");
    app::Composition kelmira2(planted.Platform());
    auto got = kelmira2.Operations().Call("GetSettings", Args());
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().Message(),
              "settings file cannot be read; existing file was left untouched: unsupported theme");
    EXPECT_EQ(*planted.Platform().files.ReadFile(kSettingsFile), R"({"theme":"neon"})");
}

// Covers four damaged forms: text that is not JSON, JSON cut off halfway, an array at the top
// level, and a key with the wrong type.
TEST_F(SettingsTest, AnUnreadableFileIsKeptAndRefusesEverySave) {
    std::string const whole = R"({"theme":"charcoal","accentColor":"rose","memoryTargetMB":1024})";
    for (std::string const& damaged : {std::string("this is not json"), whole.substr(0, whole.size() / 2),
                                       std::string("[1,2]"), std::string(R"({"memoryTargetMB":"lots"})")}) {
        TestPc fresh;
        fresh.Builder().TextFile(kSettingsFile, damaged);
        app::Composition facade2(fresh.Platform());
        operations::Registry const& table = facade2.Operations();
        auto got = table.Call("GetSettings", Args());
        ASSERT_FALSE(got) << damaged;
        std::string const sentence = got.error().Message();
        EXPECT_TRUE(sentence.starts_with("settings file cannot be read; existing file was left untouched: "))
            << sentence;
        // A valid defaults struct is used as the payload, so any refusal comes from the unreadable
        // file and not from validation of the values.
        models::AppSettings anything = facade2.Settings().Defaults();
        // Even GetCleanupPreferences, a read, is refused, and every entry must return the exact
        // sentence that GetSettings produced.
        for (auto const& [name, params] :
             {std::pair{"SaveSettings", Args(anything)}, std::pair{"ResetSettingsToDefault", Args()},
              std::pair{"SaveFavoriteTools", Args(std::vector<std::string>{"cleanup"})},
              std::pair{"SaveCleanupPreferences", Args(std::vector<std::string>{"user_temp"})},
              std::pair{"GetCleanupPreferences", Args()},
              std::pair{"SaveGameMemoryDefaults", Args(85, 512)}}) {
            auto refused = table.Call(name, params);
            ASSERT_FALSE(refused) << name;
            EXPECT_EQ(refused.error().Message(), sentence) << name;
        }
        // The gate refuses with the same sentence, never with "already running".
        auto gate = facade2.Facade().beginMaintenance();
        ASSERT_FALSE(gate);
        EXPECT_EQ(gate.error().Message(), sentence);
        // After every refused save and the refused gate, the damaged text is still on disk
        // unchanged.
        EXPECT_EQ(*fresh.Platform().files.ReadFile(kSettingsFile), damaged);
        // Operations that need no settings keep working.
        EXPECT_TRUE(table.Call("IsProcessElevated", Args()));
    }
}

// Each case starts from a fresh GetSettings, so accepted cases carry over into later ones, while a
// rejected case must leave the file byte-for-byte as it was just before.
TEST_F(SettingsTest, SavesAreValidatedInOrderAndStoreNothingOnFailure) {
    Start();
    std::string const before = *FileText();
    struct Case {
        char const* what;
        void (*change)(models::AppSettings&);
        char const* error; // nullptr: accepted
    };
    // The "theme before accent" case makes two fields invalid at once; only the theme error is
    // reported, which fixes the order of the checks. The bounds shown are: a threshold from 70 to
    // 95 or 0, a target from 0 to 8192, and retention from 0 to 365.
    Case const cases[] = {
        {"threshold 69", [](auto& s) { s.gameMemoryThreshold = 69; }, "invalid game RAM defaults"},
        {"threshold 96", [](auto& s) { s.gameMemoryThreshold = 96; }, "invalid game RAM defaults"},
        {"target -1", [](auto& s) { s.memoryTargetMB = -1; }, "invalid game RAM defaults"},
        {"target 8193", [](auto& s) { s.memoryTargetMB = 8193; }, "invalid game RAM defaults"},
        {"theme OLED", [](auto& s) { s.theme = "OLED"; }, "unsupported theme"},
        {"accent Cyan", [](auto& s) { s.accentColor = "Cyan"; }, "unsupported accent color"},
        {"retention 366", [](auto& s) { s.quarantineRetentionDays = 366; },
         "retention must be between 0 and 365 days"},
        {"retention -1", [](auto& s) { s.quarantineRetentionDays = -1; },
         "retention must be between 0 and 365 days"},
        {"size filter", [](auto& s) { s.storageMinFileSizeMb = 1048577; }, "invalid storage size filter"},
        {"theme before accent", [](auto& s) { s.theme = "x", s.accentColor = "x"; }, "unsupported theme"},
        {"threshold 0", [](auto& s) { s.gameMemoryThreshold = 0; }, nullptr},
        {"target bounds", [](auto& s) { s.memoryTargetMB = 8192; }, nullptr},
        {"target zero", [](auto& s) { s.memoryTargetMB = 0; }, nullptr},
    };
    for (auto const& c : cases) {
        models::AppSettings settings = Settings();
        c.change(settings);
        std::string const fileBefore = *FileText();
        auto saved = Call("SaveSettings", Args(settings));
        if (c.error == nullptr) {
            EXPECT_TRUE(saved) << c.what << ": " << saved.error().Message();
        } else {
            ASSERT_FALSE(saved) << c.what;
            EXPECT_EQ(saved.error().Message(), c.error) << c.what;
            EXPECT_EQ(*FileText(), fileBefore) << c.what;
        }
    }
    // An accepted threshold of 0 is still read back as 85, the same as in the game-memory test
    // below.
    EXPECT_EQ(Settings().gameMemoryThreshold, 85);
    // The accepted target changes did reach the file, so it no longer matches its text from the
    // first start.
    EXPECT_NE(*FileText(), before);
}

TEST_F(SettingsTest, ProtectedFoldersAlwaysBeginWithThePersonalFolders) {
    models::AppSettings settings = Settings();
    settings.protectedFolders = {"  D:\\Games\\  ", "d:\\games", "relative\\path"};
    // A single relative entry rejects the whole save, and the error quotes that entry as it was
    // given.
    EXPECT_EQ(ErrorOf("SaveSettings", Args(settings)),
              "protected folder must be an absolute path: relative\\path");
    settings.protectedFolders = {"  D:\\Games\\  ", "d:\\games", "C:\\Users\\ann\\documents\\",
                                 "D:\\x\\..\\Games"};
    ASSERT_TRUE(Call("SaveSettings", Args(settings)));
    std::vector<std::string> expected = kPersonal;
    expected.push_back("D:\\Games");
    EXPECT_EQ(Settings().protectedFolders, expected);
    // An empty list still yields the four personal folders.
    settings.protectedFolders = {};
    ASSERT_TRUE(Call("SaveSettings", Args(settings)));
    EXPECT_EQ(Settings().protectedFolders, kPersonal);
}

TEST_F(SettingsTest, PinnedToolsAndTheCleanupSelectionHaveTheirOwnOperations) {
    // SaveSettings ignores the pinned tools and the cleanup selection, so both stay empty after
    // this save.
    models::AppSettings settings = Settings();
    settings.favoriteTools = {"cleanup"};
    settings.cleanupRuleIDs = {"user_temp"};
    ASSERT_TRUE(Call("SaveSettings", Args(settings)));
    EXPECT_TRUE(Settings().favoriteTools.empty());
    EXPECT_TRUE(Settings().cleanupRuleIDs.empty());

    using Ids = std::vector<std::string>;
    // Seven known tools go over the limit of six, so the count is refused before the list is
    // stored.
    EXPECT_EQ(ErrorOf("SaveFavoriteTools",
                      Args(Ids{"specs", "cleanup", "storage", "startup", "updates", "gaming", "privacy"})),
              "pin at most six tools");
    EXPECT_EQ(ErrorOf("SaveFavoriteTools", Args(Ids{"cleanup", "foo"})), "unknown tool: foo");
    // A duplicate pin is dropped and first-seen order is kept, giving cleanup then history, and
    // the list is marked as saved.
    ASSERT_TRUE(Call("SaveFavoriteTools", Args(Ids{"cleanup", "cleanup", "history"})));
    EXPECT_EQ(Settings().favoriteTools, (Ids{"cleanup", "history"}));
    EXPECT_TRUE(Settings().favoriteToolsSaved);

    // A cleanup id containing a newline, an id of 257 characters, or a list of 1001 entries is
    // refused.
    EXPECT_EQ(ErrorOf("SaveCleanupPreferences", Args(Ids{"user_temp", "bad\nid"})),
              "invalid cleanup category");
    EXPECT_EQ(ErrorOf("SaveCleanupPreferences", Args(Ids{std::string(257, 'a')})),
              "invalid cleanup category");
    EXPECT_EQ(ErrorOf("SaveCleanupPreferences", Args(Ids(1001, "x"))), "too many cleanup categories");
    ASSERT_TRUE(Call("SaveCleanupPreferences", Args(Ids{})));
    EXPECT_EQ(*Call("GetCleanupPreferences", Args()), core::Json::parse(R"({"ruleIDs":[],"saved":true})"));
    // Unknown rule ids are kept as given, and only repeats are removed, keeping the first
    // occurrence.
    ASSERT_TRUE(Call("SaveCleanupPreferences", Args(Ids{"app_cache", "no_such_rule", "app_cache"})));
    EXPECT_EQ(*Call("GetCleanupPreferences", Args()),
              core::Json::parse(R"({"ruleIDs":["app_cache","no_such_rule"],"saved":true})"));
}

// Reset restores theme and memory values to their defaults but keeps the extra protected folders,
// the pins and the cleanup selection; the settings it returns equal a later GetSettings.
TEST_F(SettingsTest, ResetKeepsTheUsersChoicesAndFolders) {
    using Ids = std::vector<std::string>;
    models::AppSettings settings = Settings();
    settings.theme = "charcoal";
    settings.memoryTargetMB = 2048;
    settings.protectedFolders = {"E:\\Photos"};
    ASSERT_TRUE(Call("SaveSettings", Args(settings)));
    ASSERT_TRUE(Call("SaveFavoriteTools", Args(Ids{"gaming"})));
    ASSERT_TRUE(Call("SaveCleanupPreferences", Args(Ids{"user_temp"})));

    auto reset = Call("ResetSettingsToDefault", Args());
    ASSERT_TRUE(reset) << reset.error().Message();
    auto const after = *core::JsonCodec<models::AppSettings>::Decode(*reset);
    EXPECT_EQ(after.theme, "oled");
    EXPECT_EQ(after.memoryTargetMB, 512);
    // The saved extra folder comes after the personal folders, so only the last entry is checked.
    EXPECT_EQ(after.protectedFolders.back(), "E:\\Photos");
    EXPECT_EQ(after.favoriteTools, Ids{"gaming"});
    EXPECT_EQ(after.cleanupRuleIDs, Ids{"user_temp"});
    EXPECT_EQ(after, Settings());
}

// The administrator launch preference is written through the reg tool before the file; when that
// tool fails, the error carries its output and exit status and the file is left unchanged.
TEST_F(SettingsTest, AFailingAdministratorRegistrationLeavesTheFileUntouched) {
    models::AppSettings settings = Settings();
    std::string const before = *FileText();
    pc.Builder().Tool("reg", platform::sim::ToolMode::Fail);
    settings.startAsAdminByDefault = true;
    settings.theme = "charcoal";
    EXPECT_EQ(ErrorOf("SaveSettings", Args(settings)),
              "could not update administrator launch preference: ERROR: Access is denied. (exit status 1)");
    EXPECT_EQ(*FileText(), before);

    // When the save itself fails after the registration, the registration is undone.
    pc.Builder().Tool("reg", platform::sim::ToolMode::Ok);
    // The registration succeeds here, but the invalid accent then fails the save, and the registry
    // value must be absent afterwards.
    settings.accentColor = "Cyan";
    EXPECT_EQ(ErrorOf("SaveSettings", Args(settings)), "unsupported accent color");
    std::string const layers = R"(HKCU\Software\Microsoft\Windows NT\CurrentVersion\AppCompatFlags\Layers)";
    EXPECT_EQ(pc.RegistryString(layers, pc.ExePath()), std::nullopt);
    settings.accentColor = "cyan";
    ASSERT_TRUE(Call("SaveSettings", Args(settings)));
    EXPECT_EQ(pc.RegistryString(layers, pc.ExePath()), "~ RUNASADMIN");
}

// A threshold of 0 is accepted but reads back as 85; a refused 96 leaves the earlier 75 and 1024
// in place.
TEST_F(SettingsTest, GameMemoryDefaultsGoThroughTheSameValidation) {
    ASSERT_TRUE(Call("SaveGameMemoryDefaults", Args(0, 512)));
    EXPECT_EQ(Settings().gameMemoryThreshold, 85);
    EXPECT_EQ(Settings().memoryTargetMB, 512);
    ASSERT_TRUE(Call("SaveGameMemoryDefaults", Args(75, 1024)));
    EXPECT_EQ(ErrorOf("SaveGameMemoryDefaults", Args(96, 512)), "invalid game RAM defaults");
    EXPECT_EQ(Settings().gameMemoryThreshold, 75);
    EXPECT_EQ(Settings().memoryTargetMB, 1024);
}

// With LOCALAPPDATA unset, the data folder is built from USERPROFILE plus AppData\Local.
TEST_F(SettingsTest, WithoutLocalAppDataTheStoresLiveUnderTheProfile) {
    pc.Builder().Variable("LOCALAPPDATA", std::nullopt);
    pc.Builder().Variable("USERPROFILE", R"(C:\Users\Ann)");
    Start();
    EXPECT_TRUE(FileText(R"(C:\Users\Ann\AppData\Local\Kelmira\settings.json)"));
}

// Each store reports its own failure: history prefixes its error with its name, while settings
// fails with the bare folder error. Operations that touch neither store keep working.
TEST_F(SettingsTest, AStoreWhoseFolderCannotBeMadeFailsAloneWithItsName) {
    // A file where the data folder should be: neither store can make its folder.
    pc.Builder().TextFile(R"(C:\Users\Ann\AppData\Local\Kelmira)", "in the way");
    auto history = Call("GetActionHistory", Args());
    ASSERT_FALSE(history);
    EXPECT_TRUE(history.error().Message().starts_with("action history is unavailable: create folder "))
        << history.error().Message();
    auto settings = Call("GetSettings", Args());
    ASSERT_FALSE(settings);
    EXPECT_TRUE(settings.error().Message().starts_with("create folder ")) << settings.error().Message();
    EXPECT_TRUE(Call("IsProcessElevated", Args()));
    EXPECT_EQ(ErrorOf("OpenExternalURL", Args(std::string("ftp://x"))), "invalid URL protocol: ftp://x");
}

// An empty history is an empty JSON array, not null; the kind is listed as "POWER_SCHEME", and an
// entry recorded without a batch has no batchId key.
TEST_F(SettingsTest, HistoryListsWhatWasRecorded) {
    Start();
    auto empty = Call("GetActionHistory", Args());
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, core::Json::array());
    ASSERT_TRUE(
        kelmira->History().Record(history::NewEntry(history::kinds::PowerScheme, "power_1", "Switched")));
    auto listed = Call("GetActionHistory", Args());
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ((*listed)[0]["actionType"], "POWER_SCHEME");
    EXPECT_FALSE((*listed)[0].contains("batchId"));
}

} // namespace

namespace {

// Builds a rule id as "browser_cache_" followed by the hex SHA-256 of the given key, so the test
// can compute both the lowercase-ASCII id and the full-lowercase id itself.
std::string CacheRuleId(platform::ICrypto& crypto, std::string const& key) {
    auto const digest = crypto.Sha256(key);
    return "browser_cache_" + core::ToHex(std::span<std::uint8_t const>(digest.data(), digest.size()));
}

} // namespace

// A browser profile's rule id is the same however the folder's capitals are written, beyond ASCII too; a
// selection saved under the id that only lower-cased ASCII letters follows the rule once.
TEST_F(SettingsTest, BrowserRuleIdsIgnoreCaseAndOldSelectionsFollowThem) {
    // The local folder contains a non-ASCII capital, so ASCII-only lowercasing and full
    // lowercasing give different keys and therefore different ids.
    std::string const local = R"(C:\Users\Ann\AppData\LÖCAL)";
    std::string const profile = local + R"(\Google\Chrome\User Data\Default)";
    pc.Builder().Folder(profile + R"(\Cache)").Variable("LOCALAPPDATA", local);
    auto& crypto = pc.Platform().crypto;
    std::string const oldId = CacheRuleId(crypto, core::AsciiLower(profile));
    std::string const newId =
        CacheRuleId(crypto, R"(c:\users\ann\appdata\löcal\google\chrome\user data\default)");
    ASSERT_NE(oldId, newId);
    // The selection lists the old id, user_temp and the new id in that order, so loading must both
    // migrate and de-duplicate.
    pc.Builder().TextFile(local + R"(\Kelmira\settings.json)", R"({"cleanupRuleIDs":[")" + oldId +
                                                                   R"(","user_temp",")" + newId +
                                                                   R"("],"cleanupSelectionSaved":true})");

    privacy::BrowserScanner scanner(pc.Platform().files, pc.Platform().environment, crypto);
    auto rules = scanner.CacheRules();
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_EQ(rules[0].id, newId);
    // Spelling the same folder in lower case still gives the same id, then the original spelling
    // is restored so Settings() finds the planted file.
    pc.Builder().Variable("LOCALAPPDATA", R"(C:\Users\Ann\AppData\löcal)");
    EXPECT_EQ(scanner.CacheRules().at(0).id, newId);
    pc.Builder().Variable("LOCALAPPDATA", local);

    // The old id is replaced in place by the new one and the later duplicate is dropped, giving
    // {newId, user_temp}; the rewritten file no longer contains the old id.
    EXPECT_EQ(Settings().cleanupRuleIDs, (std::vector<std::string>{newId, "user_temp"}));
    EXPECT_EQ(FileText(local + R"(\Kelmira\settings.json)")->find(oldId), std::string::npos);
}
