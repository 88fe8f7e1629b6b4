// The user's settings as the page edits them and settings.json stores them. Defaults and validation belong
// to the settings manager; a default-constructed AppSettings is only the empty value.
#pragma once

#include "core/codec.h"

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

namespace models {

// Every list is a plain vector, so settings are never written with a null list, even on first start.
// Members follow the key order of the file, which costs some padding in the one settings object there is.
// NOLINTNEXTLINE(clang-analyzer-optin.performance.Padding)
struct AppSettings {
    std::vector<std::string> favoriteTools;
    bool favoriteToolsSaved = false;
    std::vector<std::string> cleanupRuleIDs;
    bool cleanupSelectionSaved = false;
    std::int64_t memoryTargetMB = 0;
    std::int64_t gameMemoryThreshold = 0;
    std::string theme;
    std::string accentColor;
    std::int64_t quarantineRetentionDays = 0;
    bool autoPruneQuarantine = false;
    bool showHiddenFolders = false;
    bool showSystemFolders = false;
    std::int64_t storageMinFileSizeMb = 0;
    bool autoPauseDuringGaming = false;
    std::vector<std::string> protectedFolders;
    bool telemetryEnabled = false;
    std::string autoCleanSchedule;
    bool autoTrimRAMOnIdle = false;
    std::vector<std::string> quickCleanCategories;
    bool startAsAdminByDefault = false;
    bool checkForUpdatesOnStartup = false;

    static constexpr auto kFields = std::tuple{
        core::field("favoriteTools", &AppSettings::favoriteTools),
        core::field("favoriteToolsSaved", &AppSettings::favoriteToolsSaved),
        core::field("cleanupRuleIDs", &AppSettings::cleanupRuleIDs),
        core::field("cleanupSelectionSaved", &AppSettings::cleanupSelectionSaved),
        core::field("memoryTargetMB", &AppSettings::memoryTargetMB),
        core::field("gameMemoryThreshold", &AppSettings::gameMemoryThreshold),
        core::field("theme", &AppSettings::theme),
        core::field("accentColor", &AppSettings::accentColor),
        core::field("quarantineRetentionDays", &AppSettings::quarantineRetentionDays),
        core::field("autoPruneQuarantine", &AppSettings::autoPruneQuarantine),
        core::field("showHiddenFolders", &AppSettings::showHiddenFolders),
        core::field("showSystemFolders", &AppSettings::showSystemFolders),
        core::field("storageMinFileSizeMb", &AppSettings::storageMinFileSizeMb),
        core::field("autoPauseDuringGaming", &AppSettings::autoPauseDuringGaming),
        core::field("protectedFolders", &AppSettings::protectedFolders),
        core::field("telemetryEnabled", &AppSettings::telemetryEnabled),
        core::field("autoCleanSchedule", &AppSettings::autoCleanSchedule),
        core::field("autoTrimRAMOnIdle", &AppSettings::autoTrimRAMOnIdle),
        core::field("quickCleanCategories", &AppSettings::quickCleanCategories),
        core::field("startAsAdminByDefault", &AppSettings::startAsAdminByDefault),
        core::field("checkForUpdatesOnStartup", &AppSettings::checkForUpdatesOnStartup),
    };

    friend bool operator==(AppSettings const&, AppSettings const&) = default;
};

// The cleanup page's saved rule selection.
struct CleanupPreferences {
    std::vector<std::string> ruleIDs;
    bool saved = false;

    static constexpr auto kFields = std::tuple{
        core::field("ruleIDs", &CleanupPreferences::ruleIDs),
        core::field("saved", &CleanupPreferences::saved),
    };

    friend bool operator==(CleanupPreferences const&, CleanupPreferences const&) = default;
};

} // namespace models

template <>
struct core::JsonCodec<models::AppSettings> : core::RecordCodec<models::AppSettings> {};

template <>
struct core::JsonCodec<models::CleanupPreferences> : core::RecordCodec<models::CleanupPreferences> {};

// Compiled once, in settings.cpp.
extern template struct core::RecordCodec<models::AppSettings>;
