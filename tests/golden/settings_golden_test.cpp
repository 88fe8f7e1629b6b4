// The user's settings: every list is written as a list, never null.
#include "golden.h"
#include "models/settings.h"

#include <gtest/gtest.h>

using golden::ExpectGolden;

TEST(SettingsGolden, EmptySettingsHaveNoNullList) {
    ExpectGolden(models::AppSettings{}, R"({
        "favoriteTools": [],
        "favoriteToolsSaved": false,
        "cleanupRuleIDs": [],
        "cleanupSelectionSaved": false,
        "memoryTargetMB": 0,
        "gameMemoryThreshold": 0,
        "theme": "",
        "accentColor": "",
        "quarantineRetentionDays": 0,
        "autoPruneQuarantine": false,
        "showHiddenFolders": false,
        "showSystemFolders": false,
        "storageMinFileSizeMb": 0,
        "autoPauseDuringGaming": false,
        "protectedFolders": [],
        "telemetryEnabled": false,
        "autoCleanSchedule": "",
        "autoTrimRAMOnIdle": false,
        "quickCleanCategories": [],
        "startAsAdminByDefault": false,
        "checkForUpdatesOnStartup": false
    })");
}

TEST(SettingsGolden, FilledSettingsKeepTheirOrderAndValues) {
    models::AppSettings settings;
    settings.favoriteTools = {"cleanup", "storage", "startup"};
    settings.favoriteToolsSaved = true;
    settings.cleanupRuleIDs = {"user_temp", "windows_temp"};
    settings.cleanupSelectionSaved = true;
    settings.memoryTargetMB = 8192;
    settings.gameMemoryThreshold = 85;
    settings.theme = "oled";
    settings.accentColor = "cyan";
    settings.quarantineRetentionDays = 30;
    settings.showHiddenFolders = true;
    settings.storageMinFileSizeMb = 1048576;
    settings.protectedFolders = {R"(C:\Users\Ann\Documents)", R"(C:\Users\Ann\Pictures)",
                                 R"(C:\Users\Ann\Music)", R"(C:\Users\Ann\Videos)"};
    settings.autoCleanSchedule = "disabled";
    settings.quickCleanCategories = {"user_temp", "windows_temp"};
    settings.checkForUpdatesOnStartup = true;
    ExpectGolden(settings, R"({
        "favoriteTools": ["cleanup", "storage", "startup"], "favoriteToolsSaved": true,
        "cleanupRuleIDs": ["user_temp", "windows_temp"], "cleanupSelectionSaved": true,
        "memoryTargetMB": 8192, "gameMemoryThreshold": 85, "theme": "oled", "accentColor": "cyan",
        "quarantineRetentionDays": 30, "autoPruneQuarantine": false, "showHiddenFolders": true,
        "showSystemFolders": false, "storageMinFileSizeMb": 1048576, "autoPauseDuringGaming": false,
        "protectedFolders": ["C:\\Users\\Ann\\Documents", "C:\\Users\\Ann\\Pictures", "C:\\Users\\Ann\\Music",
                             "C:\\Users\\Ann\\Videos"],
        "telemetryEnabled": false, "autoCleanSchedule": "disabled", "autoTrimRAMOnIdle": false,
        "quickCleanCategories": ["user_temp", "windows_temp"], "startAsAdminByDefault": false,
        "checkForUpdatesOnStartup": true
    })");
}

TEST(SettingsGolden, AFileWithNullOrMissingListsIsWrittenBackWithEmptyLists) {
    // An older or hand-edited file: lists null or missing, an unknown key, keys out of order.
    auto parsed = core::ParseJson(R"({"theme": "charcoal", "favoriteTools": null, "retired": true,
                                      "cleanupRuleIDs": null, "quickCleanCategories": ["user_temp"]})");
    ASSERT_TRUE(parsed);
    auto settings = core::JsonCodec<models::AppSettings>::Decode(*parsed);
    ASSERT_TRUE(settings) << settings.error().Message();
    core::Json const written = core::JsonCodec<models::AppSettings>::Encode(*settings);
    for (char const* list : {"favoriteTools", "cleanupRuleIDs", "protectedFolders"})
        EXPECT_EQ(core::DumpJson(written[list]), "[]") << list;
    EXPECT_EQ(core::DumpJson(written["quickCleanCategories"]), R"(["user_temp"])");
    EXPECT_EQ(written.begin().key(), "favoriteTools");
    EXPECT_FALSE(written.contains("retired"));
}
