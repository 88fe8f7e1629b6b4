// The user's settings, in memory and in settings.json: defaults, validation, the protected folders, and a
// load error that, once set, refuses every save for the life of the process (a file the program could not
// read is never overwritten). Readers share the lock; saves take it alone.
#pragma once

#include "core/result.h"
#include "models/settings.h"
#include "platform/crypto.h"
#include "platform/environment.h"
#include "platform/files.h"

#include <optional>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

namespace settings {

// The tool ids the Home page may pin.
inline constexpr std::string_view kPinnableTools[] = {
    "specs",    "cleanup",  "storage",  "startup",  "updates", "gaming",  "privacy",
    "optimize", "bellmark", "registry", "baseline", "history", "settings"};

// The user's Documents, Desktop, Downloads and Saved Games folders, in this order, from the known folders,
// or USERPROFILE\<name> for one that cannot be resolved (empty when neither is known).
std::vector<std::string> PersonalFolders(platform::IEnvironment& environment);

// The defaults, with `personalFolders` as the protected folders.
models::AppSettings DefaultSettings(std::vector<std::string> personalFolders);

class Manager {
public:
    // Loads `path` (empty: settings.json in the data folder). Never fails: a problem is kept as
    // LoadError() and the defaults are in force.
    Manager(platform::IFileSystem& files, platform::ICrypto& crypto, platform::IEnvironment& environment,
            std::string path = {});

    // A copy of the settings in force; every list present.
    models::AppSettings Get() const;
    std::optional<core::Error> LoadError() const;
    // The defaults for this user (the personal folders resolved at load).
    models::AppSettings Defaults() const { return DefaultSettings(m_personalFolders); }
    std::string const& FilePath() const { return m_filePath; }

    // Validates, normalises and stores a whole record; the pinned tools and the cleanup selection are kept
    // as they are. Nothing is stored on any failure.
    core::Result<void> Save(models::AppSettings settings);
    core::Result<void> SaveCleanupSelection(std::vector<std::string> const& ruleIds);
    // Replaces old rule ids in the saved cleanup selection by their new ones (pairs of old and new); saves
    // only when one was there, so it runs once. Refused like every save while the file could not be read.
    core::Result<void> RenameCleanupRuleIds(std::vector<std::pair<std::string, std::string>> const& renamed);
    core::Result<void> SaveFavoriteTools(std::vector<std::string> const& toolIds);

private:
    // Writes `next` and makes it current. Called with the write lock held.
    core::Result<void> Store(models::AppSettings next);
    // The checks of a save, and its normal form: the personal folders first in the protected list, each
    // folder once. For loading as for saving.
    core::Result<void> Normalise(models::AppSettings& settings) const;

    platform::IFileSystem& m_files;
    platform::ICrypto& m_crypto;
    std::vector<std::string> m_personalFolders;
    std::string m_filePath;
    mutable std::shared_mutex m_mutex; // guards m_current; m_loadError is set only in the constructor
    models::AppSettings m_current;
    std::optional<core::Error> m_loadError;
};

} // namespace settings
