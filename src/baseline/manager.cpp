/*
 * Saves and lists baseline snapshots as JSON files in one data folder, and computes what differs
 * between a snapshot and the current readings. The constructor resolves the folder once and keeps
 * any failure, and Folder() reports that failure to every later save or list. CreateBaseline calls
 * the two injected readers, probes with Lstat for a free name based on seconds, and writes through
 * localstore::WriteJSON. ListBaselines filters the folder's entries by name and size and hands
 * each to ReadBaseline, which drops any file whose content does not match its own name.
 * CompareWithCurrent is static and uses only its arguments.
 */
#include "baseline/manager.h"

#include "core/json.h"
#include "core/text.h"
#include "core/winpath.h"
#include "localstore/atomic.h"
#include "localstore/data_folder.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <span>
#include <utility>

namespace baseline {
namespace winpath = core::winpath;

namespace {

constexpr std::string_view kIdPrefix = "baseline_";
constexpr std::string_view kSuffix = ".json";
// FloorSeconds uses this to turn the clock's nanoseconds into the seconds that name a baseline.
constexpr std::int64_t kNanosPerSecond = 1'000'000'000;

constexpr std::string_view kStartupLeadDescription =
    "Background applications starting at login consume memory and CPU during boot and idle. Check if any "
    "align with when symptoms started.";
constexpr std::string_view kSoftwareLeadDescription =
    "Software updates can introduce driver conflicts, new background services, or changed settings. These "
    "are investigation leads, not confirmed causes.";

// Rounds toward negative infinity, unlike plain division. For -1 ns, the division gives 0 with
// remainder -1, so the result becomes -1; for 1,500,000,000 ns the result is 1.
std::int64_t FloorSeconds(std::int64_t unixNanos) {
    std::int64_t seconds = unixNanos / kNanosPerSecond;
    if (unixNanos % kNanosPerSecond < 0)
        --seconds;
    return seconds;
}

// The whole file, or nothing when it is larger than the limit or cannot be read.
std::optional<std::string> ReadBounded(platform::IFileReader& reader, std::uint64_t limit) {
    // Reads in 64 KiB chunks until a read returns zero. The limit is checked before each append,
    // so a file of exactly `limit` bytes is returned whole and one byte more gives nothing.
    std::string text;
    std::array<char, 65536> buffer{};
    while (true) {
        auto got = reader.Read(std::span<char>(buffer));
        if (!got)
            return std::nullopt;
        if (*got == 0)
            return text;
        if (text.size() + *got > limit)
            return std::nullopt;
        text.append(buffer.data(), *got);
    }
}

// Turns an empty category into null, so an empty category is written as null rather than as an
// empty list.
template <typename T>
void NullWhenEmpty(std::optional<std::vector<T>>& list) {
    if (list && list->empty())
        list.reset();
}

// The list is created on the first append, so a category that never receives an entry stays null.
template <typename T>
void Append(std::optional<std::vector<T>>& list, T value) {
    if (!list)
        list.emplace();
    list->push_back(std::move(value));
}

} // namespace

// "baseline_123" passes; "baseline_" (no digits) and "baseline_12a" fail.
bool IsBaselineId(std::string_view id) {
    if (!id.starts_with(kIdPrefix))
        return false;
    std::string_view const digits = id.substr(kIdPrefix.size());
    // An int64 count of seconds has at most 19 digits.
    return !digits.empty() && digits.size() <= 19 &&
           std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

Manager::Manager(platform::IFileSystem& files, platform::ICrypto& crypto, platform::IClock& clock,
                 platform::IEnvironment& environment, AppsReader apps, StartupReader startup)
    : m_files(files)
    , m_crypto(crypto)
    , m_clock(clock)
    , m_apps(std::move(apps))
    , m_startup(std::move(startup)) {
    // A failure is stored in m_folderError instead of being returned, so construction always
    // completes and each later call reports why.
    auto folder = localstore::MadeDataFolder(environment, m_files, kBaselinesFolderName);
    if (!folder) {
        m_folderError = std::move(folder).error();
        return;
    }
    m_folder = std::move(*folder);
}

// Both callers check this before taking the mutex; the folder path is never changed after
// construction.
core::Result<std::string> Manager::Folder() const {
    if (m_folderError)
        return core::Error("the baselines folder is unavailable: " + m_folderError->Message());
    return m_folder;
}

core::Result<models::BaselineSnapshot> Manager::CreateBaseline(std::string label) {
    auto folder = Folder();
    if (!folder)
        return std::move(folder).error();
    // The lock covers reading, naming and writing, so two saves running at once cannot both find
    // the same free name.
    std::lock_guard lock(m_mutex);
    models::BaselineSnapshot snapshot;
    // A list that cannot be read is saved as null: not captured, which a comparison tells from empty.
    if (auto apps = m_apps(); apps)
        snapshot.installedApps = std::move(*apps);
    if (auto entries = m_startup(); entries)
        snapshot.startupEntries = std::move(*entries);

    // A single clock reading sets both the timestamp and the first candidate id.
    std::int64_t const now = m_clock.NowUnixNanos();
    snapshot.timestamp = core::Timestamp::FromUnixNanos(now, m_clock.LocalOffsetSeconds(now));
    snapshot.label = std::move(label);
    snapshot.osVersion = "Windows";

    // Two saves in one second would share a name; the later one takes the next free second instead of
    // replacing the earlier file (WriteJSON replaces whatever the name holds).
    std::int64_t seconds = FloorSeconds(now);
    std::string path;
    // If second 500 is taken, the loop tries 501, then 502, and so on, failing after
    // kMaxNameAttempts names. Only a "missing" result from Lstat ends the search; any other Lstat
    // error counts as taken.
    for (int attempt = 0;; ++attempt, ++seconds) {
        if (attempt == kMaxNameAttempts)
            return core::Error("could not find a free name for the baseline in " + *folder);
        snapshot.id = std::string(kIdPrefix) + std::to_string(seconds);
        path = winpath::Join(*folder, snapshot.id + std::string(kSuffix));
        auto existing = m_files.Lstat(path);
        if (!existing && platform::IsMissing(existing.error()))
            break;
    }
    // The snapshot returned carries the id the loop settled on, which is also its file name.
    auto written = localstore::WriteJSON(m_files, m_crypto, path,
                                         core::JsonCodec<models::BaselineSnapshot>::Encode(snapshot));
    if (!written)
        return std::move(written).error();
    return snapshot;
}

std::optional<models::BaselineSnapshot> Manager::ReadBaseline(platform::IFolder& folder,
                                                              std::string const& name) {
    // Any failure gives nullopt, so one unreadable or foreign file drops out of the list instead
    // of failing it.
    auto reader = folder.OpenRead(name);
    if (!reader)
        return std::nullopt;
    // The size limit is applied again while reading, because the file may have grown since it was
    // listed.
    auto text = ReadBounded(**reader, kMaxBaselineBytes);
    if (!text)
        return std::nullopt;
    auto json = core::ParseJson(*text);
    // The top level must be a JSON object before decoding is attempted.
    if (!json || !json->is_object())
        return std::nullopt;
    auto snapshot = core::JsonCodec<models::BaselineSnapshot>::Decode(*json);
    // A file must carry the id its name says: another id would let one file stand in for another.
    if (!snapshot || !IsBaselineId(snapshot->id) || snapshot->id + std::string(kSuffix) != name)
        return std::nullopt;
    return std::move(*snapshot);
}

core::Result<std::vector<models::BaselineSnapshot>> Manager::ListBaselines() {
    auto path = Folder();
    if (!path)
        return std::move(path).error();
    std::lock_guard lock(m_mutex);
    // The folder is opened once, and every baseline is then read relative to that handle by name.
    auto folder = m_files.OpenFolder(*path);
    if (!folder)
        return platform::ToError("read " + *path, folder.error());
    std::vector<std::string> names;
    auto listed = (*folder)->List([&](platform::FileInfo const& entry) {
        // This pre-filter uses only the listing data; ReadBaseline still checks each file's
        // content and id.
        if (!entry.isDir && !entry.IsReparsePoint() && entry.name.ends_with(kSuffix) &&
            entry.sizeBytes <= kMaxBaselineBytes)
            names.push_back(entry.name);
        return true;
    });
    if (!listed)
        return platform::ToError("read " + *path, listed.error());
    // Names are sorted byte-wise; for ids with the same number of digits, this is the order of
    // their seconds.
    std::sort(names.begin(), names.end());
    std::vector<models::BaselineSnapshot> baselines;
    for (auto const& name : names) {
        if (auto snapshot = ReadBaseline(**folder, name))
            baselines.push_back(std::move(*snapshot));
    }
    return baselines;
}

models::BaselineDelta Manager::CompareWithCurrent(models::BaselineSnapshot const& baseline,
                                                  std::vector<models::InstalledApp> const& currentApps,
                                                  std::vector<models::StartupEntry> const& currentStartup,
                                                  core::Timestamp now) {
    models::BaselineDelta delta;
    delta.baselineId = baseline.id;
    delta.baselineLabel = baseline.label;
    delta.baselineDate = baseline.timestamp;
    delta.currentDate = now;

    // Entries are matched by id only: an entry whose other fields changed but whose id stayed the
    // same counts as neither new nor removed.
    if (baseline.startupEntries) {
        std::set<std::string> before;
        for (auto const& entry : *baseline.startupEntries)
            before.insert(entry.id);
        std::set<std::string> after;
        for (auto const& entry : currentStartup) {
            after.insert(entry.id);
            // An entry switched off since keeps its id, and a new one that is off starts nothing.
            if (entry.enabled && !before.contains(entry.id))
                Append(delta.newStartupItems, entry);
        }
        // A baseline entry is removed when no current entry has its id, whether it was enabled or
        // not.
        for (auto const& entry : *baseline.startupEntries) {
            if (!after.contains(entry.id))
                Append(delta.removedStartup, entry);
        }
    } else {
        delta.notCaptured.emplace_back("startupEntries");
    }

    if (baseline.installedApps) {
        // Of several baseline entries with one name, the last stands for it. A current entry whose name and
        // version the baseline already held is unchanged, though: a component installed side by side in
        // two versions (both registry views) would otherwise read as updated on every comparison.
        std::map<std::string, models::InstalledApp const*> before;
        std::set<std::pair<std::string, std::string>> held;
        for (auto const& app : *baseline.installedApps) {
            // A later duplicate name overwrites the earlier one in `before`, but every name and
            // version pair goes into `held`. With X 1.0 and X 2.0 in the baseline, `before["x"]`
            // is 2.0, and a current X 1.0 is found in `held` and counts as unchanged.
            before[core::UnicodeLower(app.name)] = &app;
            held.emplace(core::UnicodeLower(app.name), app.version);
        }
        std::set<std::string> after;
        for (auto const& app : currentApps) {
            std::string key = core::UnicodeLower(app.name);
            auto const found = before.find(key);
            after.insert(std::move(key));
            // A name absent from the baseline counts as installed.
            if (found == before.end()) {
                Append(delta.appsInstalled, app);
                continue;
            }
            std::string const& oldVersion = found->second->version;
            if (held.contains({found->first, app.version}))
                continue;
            // With X 2.0 in `before` and a current X 3.0 not in `held`, the app counts as updated
            // from 2.0 to 3.0. An empty version on either side never counts as an update.
            if (!oldVersion.empty() && !app.version.empty() && oldVersion != app.version)
                Append(delta.appsUpdated,
                       models::AppUpdateDelta{app.name, oldVersion, app.version, app.publisher});
        }
        // Each baseline entry whose lower-cased name no current app has is listed, so duplicate
        // names are listed once per entry.
        for (auto const& app : *baseline.installedApps) {
            if (!after.contains(core::UnicodeLower(app.name)))
                Append(delta.appsRemoved, app);
        }
    } else {
        delta.notCaptured.emplace_back("installedApps");
    }

    // Leads are added only for categories that Append created, with the count in the text: 3 new
    // entries give "3 new startup entries appeared since baseline".
    if (delta.newStartupItems)
        Append(delta.investigationLeads,
               models::InvestigationLead{"Startup",
                                         std::to_string(delta.newStartupItems->size()) +
                                             " new startup entries appeared since baseline",
                                         "Investigation Lead", std::string(kStartupLeadDescription)});
    if (delta.appsUpdated)
        Append(delta.investigationLeads,
               models::InvestigationLead{"Software",
                                         std::to_string(delta.appsUpdated->size()) +
                                             " applications updated to newer versions",
                                         "Investigation Lead", std::string(kSoftwareLeadDescription)});
    // Nothing here adds to storageGrowth; this call keeps it null whenever it is empty.
    NullWhenEmpty(delta.storageGrowth);
    return delta;
}

} // namespace baseline
