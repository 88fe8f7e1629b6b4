/*
 * Keeps the application settings in one JSON file and checks every change. The constructor finds
 * the file and writes the defaults on first start. Otherwise it merges the stored keys over the
 * defaults and accepts them only if Normalise passes. Any failure is kept in m_loadError, which
 * every save method then returns, so a file that failed to load is never overwritten. Readers take
 * a shared lock on m_mutex, each save an exclusive one before calling Store, which writes the file
 * first and only then replaces the in-memory copy.
 */
#include "settings/manager.h"

#include "core/json.h"
#include "core/winpath.h"
#include "localstore/atomic.h"
#include "localstore/data_folder.h"

#include <algorithm>
#include <mutex>

namespace settings {
namespace {

// The only values Normalise accepts for theme and accent color; the defaults "oled" and "cyan" are
// among them.
constexpr std::string_view kThemes[] = {"oled", "charcoal"};
constexpr std::string_view kAccentColors[] = {"red",   "blue",   "cyan",   "rose",   "amber",
                                              "green", "orange", "purple", "violet", "emerald"};

// An exact, case-sensitive match, so "Cyan" is rejected.
template <std::size_t N>
bool OneOf(std::string_view value, std::string_view const (&allowed)[N]) {
    return std::find(std::begin(allowed), std::end(allowed), value) != std::end(allowed);
}

} // namespace

// Lists the folders that Normalise always keeps protected, in a fixed order. A folder the system
// cannot resolve falls back to USERPROFILE plus its usual name, e.g. C:\Users\a\Saved Games; with
// neither available it is left out, so the list can have fewer than four.
std::vector<std::string> PersonalFolders(platform::IEnvironment& environment) {
    struct Personal {
        platform::KnownFolder folder;
        char const* fallbackName;
    };
    static constexpr Personal kPersonal[] = {{platform::KnownFolder::Documents, "Documents"},
                                             {platform::KnownFolder::Desktop, "Desktop"},
                                             {platform::KnownFolder::Downloads, "Downloads"},
                                             {platform::KnownFolder::SavedGames, "Saved Games"}};
    std::vector<std::string> folders;
    auto const profile = environment.Get("USERPROFILE");
    for (auto const& personal : kPersonal) {
        if (auto path = environment.KnownFolderPath(personal.folder))
            folders.push_back(*path);
        else if (profile)
            folders.push_back(core::winpath::Join(*profile, personal.fallbackName));
    }
    return folders;
}

// These defaults fall inside the ranges Normalise checks, and the given personal folders become
// the initial protected list.
models::AppSettings DefaultSettings(std::vector<std::string> personalFolders) {
    models::AppSettings defaults;
    defaults.memoryTargetMB = 512;
    defaults.gameMemoryThreshold = 85;
    defaults.theme = "oled";
    defaults.accentColor = "cyan";
    defaults.quarantineRetentionDays = 14;
    defaults.showHiddenFolders = true;
    defaults.storageMinFileSizeMb = 10;
    defaults.autoPauseDuringGaming = true;
    defaults.protectedFolders = std::move(personalFolders);
    defaults.autoCleanSchedule = "disabled";
    defaults.quickCleanCategories = {"user_temp", "windows_temp"};
    return defaults;
}

Manager::Manager(platform::IFileSystem& files, platform::ICrypto& crypto, platform::IEnvironment& environment,
                 std::string path)
    : m_files(files)
    , m_crypto(crypto)
    , m_personalFolders(PersonalFolders(environment))
    , m_filePath(std::move(path))
    , m_current(DefaultSettings(m_personalFolders)) {
    // An empty path means settings.json in the standard data folder; if that cannot be resolved,
    // the manager stays on defaults with a load error.
    if (m_filePath.empty()) {
        auto resolved = localstore::DataPath(environment, "settings.json");
        if (!resolved) {
            m_loadError = std::move(resolved).error();
            return;
        }
        m_filePath = std::move(*resolved);
    }
    std::string const folder = core::winpath::Parent(m_filePath);
    // The folder is made before reading so that a first start can write the defaults into it.
    if (auto made = m_files.CreateDirectories(folder); !made) {
        m_loadError = platform::ToError("create folder " + folder, made.error());
        return;
    }
    auto text = m_files.ReadFile(m_filePath);
    if (!text) {
        if (platform::IsMissing(text.error())) {
            // First start: the defaults become the file.
            std::unique_lock lock(m_mutex);
            if (auto stored = Store(m_current); !stored)
                m_loadError = std::move(stored).error();
        } else {
            // Any other read error keeps the defaults in memory and blocks every save, so an
            // existing file that could not be read is never replaced.
            m_loadError = platform::ToError("read " + m_filePath, text.error());
        }
        return;
    }

    // Keys missing from the file keep their defaults. A null value leaves the default too, as it does for a
    // missing key.
    auto unreadable = [](core::Error const& inner) {
        return core::Error::Wrap("settings file cannot be read; existing file was left untouched", inner);
    };
    auto parsed = core::ParseJson(*text);
    if (!parsed) {
        m_loadError = unreadable(parsed.error());
        return;
    }
    if (!parsed->is_object()) {
        m_loadError = unreadable(core::Error("expected an object"));
        return;
    }
    // Merging onto the encoded defaults keeps only keys the settings type knows; e.g.
    // {"theme":"charcoal","accentColor":null,"extra":1} gives theme charcoal, accent cyan and no
    // extra key.
    core::Json merged = core::JsonCodec<models::AppSettings>::Encode(m_current);
    for (auto const& [key, value] : parsed->items()) {
        if (!value.is_null() && merged.contains(key))
            merged[key] = value;
    }
    auto decoded = core::JsonCodec<models::AppSettings>::Decode(merged);
    if (!decoded) {
        m_loadError = unreadable(decoded.error());
        return;
    }
    // The file passes the checks a save applies: any program of this user can write it, and a file that
    // dropped the personal folders from protection must not take effect.
    if (auto valid = Normalise(*decoded); !valid) {
        m_loadError = unreadable(valid.error());
        return;
    }
    // Normalise has already put the personal folders first and dropped repeated folders, so the
    // loaded value is in saved form.
    m_current = std::move(*decoded);
}

// Returns a copy under the shared lock, so callers never see a save half applied.
models::AppSettings Manager::Get() const {
    std::shared_lock lock(m_mutex);
    return m_current;
}

std::optional<core::Error> Manager::LoadError() const {
    return m_loadError;
}

// Callers must hold m_mutex exclusively. On a failed write m_current is left unchanged, so memory
// and file do not disagree after an error.
core::Result<void> Manager::Store(models::AppSettings next) {
    if (auto written = localstore::WriteJSON(m_files, m_crypto, m_filePath,
                                             core::JsonCodec<models::AppSettings>::Encode(next));
        !written)
        return written;
    m_current = std::move(next);
    return core::Ok();
}

core::Result<void> Manager::Normalise(models::AppSettings& settings) const {
    // Zero is read as unset and becomes the default 85 before the 70 to 95 range check.
    if (settings.gameMemoryThreshold == 0)
        settings.gameMemoryThreshold = 85;
    if (settings.gameMemoryThreshold < 70 || settings.gameMemoryThreshold > 95 ||
        settings.memoryTargetMB < 0 || settings.memoryTargetMB > 8192)
        return core::Error("invalid game RAM defaults");
    if (!OneOf(settings.theme, kThemes))
        return core::Error("unsupported theme");
    if (!OneOf(settings.accentColor, kAccentColors))
        return core::Error("unsupported accent color");
    if (settings.quarantineRetentionDays < 0 || settings.quarantineRetentionDays > 365)
        return core::Error("retention must be between 0 and 365 days");
    if (settings.storageMinFileSizeMb < 0 || settings.storageMinFileSizeMb > 1048576)
        return core::Error("invalid storage size filter");

    // The personal folders always come first, so the user can never remove them; the same folder written
    // in another case or form is kept once.
    std::vector<std::string> candidates = m_personalFolders;
    candidates.insert(candidates.end(), settings.protectedFolders.begin(), settings.protectedFolders.end());
    std::vector<std::string> kept;
    std::vector<std::string> keptLower;
    // Any blank or relative entry fails the whole check rather than being dropped. Matching uses
    // the cleaned, case-folded form but keeps the first spelling: given C:\Data and then c:\data,
    // only C:\Data remains.
    for (auto const& candidate : candidates) {
        std::string const trimmed(core::Trim(candidate));
        if (trimmed.empty() || !core::winpath::IsAbs(trimmed))
            return core::Error("protected folder must be an absolute path: " + trimmed);
        std::string cleaned = core::winpath::Clean(trimmed);
        std::string lower = core::winpath::FoldCase(cleaned);
        if (std::find(keptLower.begin(), keptLower.end(), lower) != keptLower.end())
            continue;
        kept.push_back(std::move(cleaned));
        keptLower.push_back(std::move(lower));
    }
    settings.protectedFolders = std::move(kept);
    return core::Ok();
}

core::Result<void> Manager::Save(models::AppSettings settings) {
    std::unique_lock lock(m_mutex);
    // A failed load blocks saving, so defaults are never written over a file that could not be
    // read.
    if (m_loadError)
        return *m_loadError;
    if (auto valid = Normalise(settings); !valid)
        return valid;

    // A general save never changes the two choices that have their own operations.
    settings.cleanupRuleIDs = m_current.cleanupRuleIDs;
    settings.cleanupSelectionSaved = m_current.cleanupSelectionSaved;
    settings.favoriteTools = m_current.favoriteTools;
    settings.favoriteToolsSaved = m_current.favoriteToolsSaved;
    // Nothing acts on these on its own, so they are never stored switched on.
    settings.autoCleanSchedule = "disabled";
    settings.autoTrimRAMOnIdle = false;
    settings.autoPruneQuarantine = false;
    return Store(std::move(settings));
}

core::Result<void> Manager::SaveCleanupSelection(std::vector<std::string> const& ruleIds) {
    std::unique_lock lock(m_mutex);
    if (m_loadError)
        return *m_loadError;
    // At most 1,000 ids, each 1 to 256 characters with no CR, LF or NUL; repeats are dropped in
    // first-seen order, and an empty list is stored as an explicit empty selection.
    if (ruleIds.size() > 1000)
        return core::Error("too many cleanup categories");
    std::vector<std::string> unique;
    for (auto const& id : ruleIds) {
        if (id.empty() || id.size() > 256 ||
            id.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
            return core::Error("invalid cleanup category");
        if (std::find(unique.begin(), unique.end(), id) == unique.end())
            unique.push_back(id);
    }
    models::AppSettings next = m_current;
    next.cleanupRuleIDs = std::move(unique);
    next.cleanupSelectionSaved = true;
    return Store(std::move(next));
}

// Replaces each stored id by the second item of the first pair whose first item matches it, then
// drops repeats: ids a,b with a renamed to b give just b. New ids are not checked, and the file is
// written only when some id matched.
core::Result<void>
Manager::RenameCleanupRuleIds(std::vector<std::pair<std::string, std::string>> const& renamed) {
    std::unique_lock lock(m_mutex);
    if (m_loadError)
        return *m_loadError;
    models::AppSettings next = m_current;
    bool changed = false;
    std::vector<std::string> ids;
    for (auto const& id : m_current.cleanupRuleIDs) {
        auto const found =
            std::find_if(renamed.begin(), renamed.end(), [&](auto const& pair) { return pair.first == id; });
        std::string const& now = found == renamed.end() ? id : found->second;
        changed = changed || found != renamed.end();
        if (std::find(ids.begin(), ids.end(), now) == ids.end())
            ids.push_back(now);
    }
    if (!changed)
        return core::Ok();
    next.cleanupRuleIDs = std::move(ids);
    return Store(std::move(next));
}

core::Result<void> Manager::SaveFavoriteTools(std::vector<std::string> const& toolIds) {
    std::unique_lock lock(m_mutex);
    if (m_loadError)
        return *m_loadError;
    // The limit of six counts the list as given, before repeats are removed, and every id must be
    // in kPinnableTools.
    if (toolIds.size() > 6)
        return core::Error("pin at most six tools");
    std::vector<std::string> unique;
    for (auto const& id : toolIds) {
        if (!OneOf(id, kPinnableTools))
            return core::Error("unknown tool: " + id);
        if (std::find(unique.begin(), unique.end(), id) == unique.end())
            unique.push_back(id);
    }
    models::AppSettings next = m_current;
    next.favoriteTools = std::move(unique);
    next.favoriteToolsSaved = true;
    return Store(std::move(next));
}

} // namespace settings
