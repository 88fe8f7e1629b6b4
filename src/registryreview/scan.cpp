/*
 * Reads the registry places that name files and turns each value into a RegistryReviewEntry,
 * without changing anything. CareScan walks three scopes in turn: the user hive, the machine hive
 * and the machine hive's WOW6432Node copy. In each it collects startup commands, App Paths
 * defaults, uninstall icons and in-process COM servers, then it reads both shared DLL counter keys
 * and the fonts. Every entry with a string value goes through InspectReference with one
 * FileLookup, so a path is looked up once per scan. Scan is a narrower check of the current user's
 * Run key alone.
 */
#include "registryreview/scan.h"

#include "core/winpath.h"
#include "registryreview/review.h"

#include <algorithm>
#include <set>

namespace registryreview {
namespace {

using models::RegistryReviewEntry;
using models::RegistryReviewReport;
using platform::Hive;
using platform::RegView;

// Every path here starts with "Software\", which Wow relies on when it rewrites a path for the
// 32-bit scope.
constexpr std::string_view kRunPath = R"(Software\Microsoft\Windows\CurrentVersion\Run)";
constexpr std::string_view kAppPathsPath = R"(Software\Microsoft\Windows\CurrentVersion\App Paths)";
constexpr std::string_view kUninstallPath = R"(Software\Microsoft\Windows\CurrentVersion\Uninstall)";
constexpr std::string_view kClsidPath = R"(Software\Classes\CLSID)";
// The 32-bit scope reads this key directly instead of going through Wow, because here the
// WOW6432Node segment sits after Classes, not right after Software.
constexpr std::string_view kClsid32Path = R"(Software\Classes\WOW6432Node\CLSID)";
constexpr std::string_view kFontsPath = R"(Software\Microsoft\Windows NT\CurrentVersion\Fonts)";
// Both counter keys are read under HKLM in the 64-bit view; the second is the 32-bit programs'
// copy, told apart only by its path.
constexpr std::string_view kSharedDllsPaths[] = {
    R"(Software\Microsoft\Windows\CurrentVersion\SharedDLLs)",
    R"(Software\WOW6432Node\Microsoft\Windows\CurrentVersion\SharedDLLs)",
};

// A place to scan: the scope name written into entries, the hive, the registry view, and whether
// paths must be moved under WOW6432Node.
struct Scope {
    std::string_view name;
    Hive hive;
    RegView view;
    bool wow;
};

// The 32-bit scope still uses the 64-bit view and reaches the 32-bit data by naming the
// WOW6432Node path explicitly, so its keys in the report carry that segment.
constexpr Scope kScopes[] = {
    {kScopeUser, Hive::CurrentUser, RegView::Default, false},
    {kScopeMachine, Hive::LocalMachine, RegView::Registry64, false},
    {kScopeMachine32, Hive::LocalMachine, RegView::Registry64, true},
};

// Replaces the leading "Software\" with "Software\WOW6432Node\" when wow is set, e.g. the Run path
// becomes Software\WOW6432Node\Microsoft\Windows\CurrentVersion\Run; the prefix is dropped by
// length without a check, so the path must start with it.
std::string Wow(Scope const& scope, std::string_view path) {
    if (!scope.wow)
        return std::string(path);
    return "Software\\WOW6432Node\\" + std::string(path.substr(std::string_view("Software\\").size()));
}

// Only the two hive roots appear in the key text and the view does not; for the 32-bit scope the
// WOW6432Node segment in the path is what tells it apart.
std::string FullKey(Hive hive, std::string_view path) {
    return std::string(hive == Hive::CurrentUser ? kUserRoot : kMachineRoot) + std::string(path);
}

// An empty string counts as blank too, so an empty DisplayName falls back to the subkey name.
bool IsBlank(std::string_view text) {
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// One full scan's state: the report, the file cache and the platform.
class CareScan {
public:
    // The lookup cache lives as long as this object, so each scan starts with fresh file results.
    explicit CareScan(platform::Platform& platform)
        : m_platform(platform)
        , m_lookup(platform.files, platform.environment) {
        m_report.scannedAt = core::Timestamp::FromUnixNanos(
            platform.clock.NowUnixNanos(), platform.clock.LocalOffsetSeconds(platform.clock.NowUnixNanos()));
    }

    // Scopes go in kScopes order and categories in a fixed order within each, so once the entry
    // limit is hit it is the later categories and scopes that are left out.
    RegistryReviewReport Run() {
        for (Scope const& scope : kScopes) {
            ScanStartup(scope);
            // Each App Paths subkey contributes its default value (the empty value name), shown
            // under the subkey's name.
            for (std::string const& sub : Subkeys(scope, Wow(scope, kAppPathsPath)))
                AddReference(scope, Wow(scope, kAppPathsPath) + "\\" + sub, "", sub, kCategoryAppPaths);
            for (std::string const& sub : Subkeys(scope, Wow(scope, kUninstallPath))) {
                std::string const path = Wow(scope, kUninstallPath) + "\\" + sub;
                std::string name = sub;
                // DisplayName only supplies the shown name; a missing, non-text or blank one
                // leaves the subkey name.
                if (auto value = m_platform.registry.Query(scope.hive, path, "DisplayName", scope.view)) {
                    if (auto text = value->AsString(); text && !IsBlank(*text))
                        name = *text;
                }
                AddReference(scope, path, "DisplayIcon", name, kCategoryUninstallIcons);
            }
            std::string_view const clsid = scope.wow ? kClsid32Path : kClsidPath;
            // The referenced file is the default value of each class's InprocServer32 subkey;
            // classes without one fail the query as missing and are skipped.
            for (std::string const& sub : Subkeys(scope, clsid))
                AddReference(scope, std::string(clsid) + "\\" + sub + "\\InprocServer32", "", sub,
                             kCategoryCom);
        }
        // Counters are read for the machine only, and fonts only from the user hive and the 64-bit
        // machine view, so neither belongs in the scope loop.
        for (std::string_view path : kSharedDllsPaths)
            ScanSharedDlls(path);
        ScanFonts(Hive::CurrentUser, kScopeUser, RegView::Default);
        ScanFonts(Hive::LocalMachine, kScopeMachine, RegView::Registry64);
        // Full() stops additions at the limit, so reaching it is taken to mean later references
        // were dropped; a scan with exactly 50,000 references also gets this notice.
        if (m_report.entries.size() >= kMaxEntries)
            Notice("Scan reached its 50,000-reference limit; the report is partial.");
        return std::move(m_report);
    }

private:
    bool Full() const { return m_report.entries.size() >= kMaxEntries; }

    // m_seen holds every notice text already given, so a failure repeated across many values is
    // reported once.
    void Notice(std::string text) {
        if (m_seen.insert(text).second)
            m_report.notices.push_back(std::move(text));
    }

    void ScanStartup(Scope const& scope) {
        std::string const path = Wow(scope, kRunPath);
        auto names = m_platform.registry.ValueNames(scope.hive, path, scope.view);
        if (!names) {
            if (!platform::IsMissing(names.error()))
                Notice(std::string(scope.name) + " startup: " + names.error().text);
            return;
        }
        for (std::string const& name : *names)
            AddReference(scope, path, name, name, kCategoryStartup);
    }

    // A missing key yields no subkeys and no notice; any other error yields none plus a notice
    // naming the scope and path.
    std::vector<std::string> Subkeys(Scope const& scope, std::string_view path) {
        auto names = m_platform.registry.SubkeyNames(scope.hive, path, scope.view);
        if (!names) {
            if (!platform::IsMissing(names.error()))
                Notice(std::string(scope.name) + "\\" + std::string(path) + ": " + names.error().text);
            return {};
        }
        return std::move(*names);
    }

    void AddReference(Scope const& scope, std::string const& path, std::string const& valueName,
                      std::string const& name, std::string_view category) {
        // Checked before the query, so no registry read happens once the report is full.
        if (Full())
            return;
        auto value = m_platform.registry.Query(scope.hive, path, valueName, scope.view);
        // A missing value, e.g. an uninstall key without DisplayIcon, is not a reference and is
        // dropped silently.
        if (!value) {
            if (!platform::IsMissing(value.error()))
                Notice(std::string(scope.name) + "\\" + path + ": " + value.error().text);
            return;
        }
        RegistryReviewEntry entry;
        entry.category = std::string(category);
        entry.scope = std::string(scope.name);
        entry.key = FullKey(scope.hive, path);
        entry.valueName = valueName;
        entry.valueType = value->type;
        entry.name = name;
        auto text = value->AsString();
        // A value with no string form still becomes an entry with an id and status "review", but
        // InspectReference is not run on it, so no target or file check is recorded.
        if (!text) {
            entry.id = ReferenceId(m_platform.crypto, entry.key, entry.valueName);
            entry.status = std::string(kStatusReview);
            entry.detail = "Value is not a readable string: the value is not a text value (type " +
                           std::to_string(value->type) + ").";
            m_report.entries.push_back(std::move(entry));
            return;
        }
        entry.command = std::move(*text);
        InspectReference(m_platform.crypto, m_lookup, entry);
        m_report.entries.push_back(std::move(entry));
    }

    // The value names of a counter key are the DLL paths themselves, so each name is also the
    // command checked on disk.
    void ScanSharedDlls(std::string_view path) {
        auto names = m_platform.registry.ValueNames(Hive::LocalMachine, path, RegView::Registry64);
        if (!names) {
            if (!platform::IsMissing(names.error()))
                Notice(std::string(path) + ": " + names.error().text);
            return;
        }
        for (std::string const& name : *names) {
            if (Full())
                return;
            RegistryReviewEntry entry;
            entry.category = std::string(kCategorySharedDlls);
            entry.scope = std::string(kScopeMachine);
            entry.key = FullKey(Hive::LocalMachine, path);
            entry.name = entry.valueName = entry.command = name;
            auto value = m_platform.registry.Query(Hive::LocalMachine, path, name, RegView::Registry64);
            // The count is shown only when the value reads as a DWORD; otherwise valueType and
            // valueData stay unset, yet the entry is still inspected and added.
            if (value) {
                if (auto const count = value->AsDword()) {
                    entry.valueType = value->type;
                    entry.valueData = std::to_string(*count);
                }
            }
            InspectReference(m_platform.crypto, m_lookup, entry);
            m_report.entries.push_back(std::move(entry));
        }
    }

    void ScanFonts(Hive hive, std::string_view scope, RegView view) {
        auto names = m_platform.registry.ValueNames(hive, kFontsPath, view);
        if (!names) {
            if (!platform::IsMissing(names.error()))
                Notice(std::string(scope) + " fonts: " + names.error().text);
            return;
        }
        for (std::string const& name : *names) {
            if (Full())
                return;
            auto value = m_platform.registry.Query(hive, kFontsPath, name, view);
            // Unreadable and non-text font values are skipped without a notice, unlike the other
            // categories.
            if (!value)
                continue;
            auto stored = value->AsString();
            if (!stored)
                continue;
            bool const bare = !core::winpath::IsAbs(*stored) && core::winpath::Base(*stored) == *stored &&
                              stored->find_first_of("%\\/:") == std::string::npos;
            std::string command = *stored;
            if (bare) {
                auto fonts = m_platform.environment.KnownFolderPath(platform::KnownFolder::Fonts);
                // Without the Fonts folder a bare name cannot be checked, so the value is left out
                // of the report; Notice keeps this to one message.
                if (!fonts) {
                    Notice("Windows Fonts folder could not be resolved.");
                    continue;
                }
                command = core::winpath::Join(*fonts, *stored);
            }
            RegistryReviewEntry entry;
            entry.category = std::string(kCategoryFonts);
            entry.scope = std::string(scope);
            entry.key = FullKey(hive, kFontsPath);
            entry.name = entry.valueName = name;
            entry.valueType = value->type;
            // InspectReference saw the resolved path; the stored text is put back so the entry
            // shows what the registry holds.
            entry.command = command;
            InspectReference(m_platform.crypto, m_lookup, entry);
            entry.command = *stored;
            // Only the Fonts folder was tried for a bare name, so a result there is not enough to
            // clean on and the entry is never cleanable.
            if (bare) {
                entry.cleanable = false;
                entry.detail += " Investigation only. Relative filename checked against the Windows Fonts "
                                "folder; other search locations are not covered.";
            }
            m_report.entries.push_back(std::move(entry));
        }
    }

    platform::Platform& m_platform;
    FileLookup m_lookup;
    RegistryReviewReport m_report;
    std::set<std::string> m_seen;
};

} // namespace

// A new CareScan per call, so notices, the file cache and the entry count never carry over between
// scans.
RegistryReviewReport Scanner::ScanCare() {
    return CareScan(m_platform).Run();
}

// Entries here carry name, key, command, target, status and detail only; category, scope and id
// stay unset.
core::Result<RegistryReviewReport> Scanner::Scan() {
    RegistryReviewReport report;
    auto const now = m_platform.clock.NowUnixNanos();
    report.scannedAt = core::Timestamp::FromUnixNanos(now, m_platform.clock.LocalOffsetSeconds(now));
    auto names = m_platform.registry.ValueNames(Hive::CurrentUser, kRunPath, RegView::Default);
    if (!names) {
        // No Run key means no startup entries, which yields an empty report rather than a failure.
        if (platform::IsMissing(names.error()))
            return report;
        return core::Error("could not read current-user startup entries: " + names.error().text);
    }
    std::sort(names->begin(), names->end());
    for (std::string const& name : *names) {
        RegistryReviewEntry entry;
        entry.name = name;
        entry.key = FullKey(Hive::CurrentUser, kRunPath);
        entry.status = std::string(kStatusReview);
        auto value = m_platform.registry.Query(Hive::CurrentUser, kRunPath, name, RegView::Default);
        std::optional<std::string> text;
        if (value)
            text = value->AsString();
        // A failed query and a non-text value both land here with status "review"; the detail
        // tells which.
        if (!text) {
            entry.detail = "Could not read a string command: " +
                           (value ? std::string("the value is not a text value") : value.error().text);
            report.entries.push_back(std::move(entry));
            continue;
        }
        entry.command = *text;
        auto target = DirectTarget(m_platform.environment, entry.command);
        if (!target) {
            entry.detail = target.error().Message();
            report.entries.push_back(std::move(entry));
            continue;
        }
        entry.target = *target;
        // Only an existing non-folder or a missing target changes the status; a folder or a failed
        // check leaves it at "review".
        auto info = m_platform.files.Lstat(*target);
        if (info && info->isDir) {
            entry.detail = "The target is a folder, not an executable.";
        } else if (info) {
            entry.status = std::string(kStatusPresent);
            entry.detail = "The referenced file exists. Its contents and signature were not checked.";
        } else if (platform::IsMissing(info.error())) {
            entry.status = std::string(kStatusMissing);
            entry.detail =
                "The directly referenced executable was not found. A removable drive, moved app or "
                "incomplete uninstall may explain this.";
        } else {
            entry.detail = "Could not inspect the target: " + info.error().text;
        }
        report.entries.push_back(std::move(entry));
    }
    return report;
}

} // namespace registryreview
