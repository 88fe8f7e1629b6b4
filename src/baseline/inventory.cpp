#include "baseline/inventory.h"

#include "core/text.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <set>

namespace baseline {
namespace {

using platform::Hive;
using platform::RegView;

struct Source {
    Hive hive;
    std::string_view key;
};

// Machine-wide entries before the user's, and 64-bit before 32-bit, so that the first of two identical
// entries is the one Windows' own list shows first.
constexpr Source kSources[] = {
    {Hive::LocalMachine, R"(Software\Microsoft\Windows\CurrentVersion\Uninstall)"},
    {Hive::LocalMachine, R"(Software\Wow6432Node\Microsoft\Windows\CurrentVersion\Uninstall)"},
    {Hive::CurrentUser, R"(Software\Microsoft\Windows\CurrentVersion\Uninstall)"},
};

RegView ViewOf(Hive hive) {
    // The 32-bit machine key is named by its path, so the native view is asked for explicitly; a 32-bit
    // build would otherwise be redirected into Wow6432Node twice.
    return hive == Hive::LocalMachine ? RegView::Registry64 : RegView::Default;
}

// A string value's text; empty when missing, unreadable or of another type.
std::string StringValue(platform::IRegistry& registry, Hive hive, std::string const& key,
                        std::string_view name) {
    auto value = registry.Query(hive, key, name, ViewOf(hive));
    if (!value)
        return {};
    return value->AsString().value_or(std::string());
}

bool IsBlank(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
    });
}

} // namespace

std::string FormatKB(std::uint64_t kibibytes) {
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t const bytes = kibibytes > kMax / 1024 ? kMax : kibibytes * 1024;
    if (bytes < 1024)
        return std::to_string(bytes) + " B";
    std::uint64_t divisor = 1024;
    int exponent = 0;
    for (std::uint64_t n = bytes / 1024; n >= 1024 && exponent < 5; n /= 1024) {
        divisor *= 1024;
        ++exponent;
    }
    char text[48];
    std::snprintf(text, sizeof text, "%.1f %cB", static_cast<double>(bytes) / static_cast<double>(divisor),
                  "KMGTPE"[exponent]);
    return text;
}

std::string SoftwareKey(std::string_view name, std::string_view publisher) {
    std::string key = core::UnicodeLower(name);
    key.push_back('\0');
    key += core::UnicodeLower(publisher);
    return key;
}

core::Result<std::vector<models::InstalledApp>> GetInstalledApps(platform::IRegistry& registry) {
    std::vector<models::InstalledApp> apps;
    std::set<std::string> seen;
    for (Source const& source : kSources) {
        RegView const view = ViewOf(source.hive);
        auto names = registry.SubkeyNames(source.hive, source.key, view);
        if (!names) {
            if (platform::IsMissing(names.error()))
                continue;
            return core::Error("installed-app registry could not be fully read: " + names.error().text);
        }
        for (std::string const& name : *names) {
            std::string const key = std::string(source.key) + "\\" + name;
            auto exists = registry.KeyExists(source.hive, key, view);
            if (!exists)
                return core::Error("installed-app entry could not be read: " + exists.error().text);
            if (!*exists)
                continue;
            auto displayName = registry.Query(source.hive, key, "DisplayName", view);
            if (!displayName) {
                if (platform::IsMissing(displayName.error()))
                    continue;
                return core::Error("installed-app name could not be read: " + displayName.error().text);
            }
            auto text = displayName->AsString();
            if (!text)
                return core::Error("installed-app name could not be read: the value is not a string");
            if (IsBlank(*text))
                continue;
            auto component = registry.Query(source.hive, key, "SystemComponent", view);
            if (component && component->AsDword() == 1u)
                continue;
            if (!StringValue(registry, source.hive, key, "ParentKeyName").empty())
                continue;

            models::InstalledApp app;
            app.name = *text;
            app.version = StringValue(registry, source.hive, key, "DisplayVersion");
            app.publisher = StringValue(registry, source.hive, key, "Publisher");
            app.installDate = StringValue(registry, source.hive, key, "InstallDate");
            app.installLocation = StringValue(registry, source.hive, key, "InstallLocation");
            app.uninstallString = StringValue(registry, source.hive, key, "UninstallString");
            if (app.uninstallString.empty())
                app.uninstallString = StringValue(registry, source.hive, key, "QuietUninstallString");
            if (auto size = registry.Query(source.hive, key, "EstimatedSize", view); size) {
                std::uint64_t const kb = size->AsQword().value_or(0);
                constexpr auto kMaxKb = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
                app.estimatedSizeKb = static_cast<std::int64_t>(std::min(kb, kMaxKb));
            }
            if (app.estimatedSizeKb > 0)
                app.formattedSize = FormatKB(static_cast<std::uint64_t>(app.estimatedSizeKb));
            app.source = "Registry";

            if (!seen.insert(core::UnicodeLower(app.name) + "|" + core::UnicodeLower(app.version)).second)
                continue;
            apps.push_back(std::move(app));
        }
    }
    // Equal lower-case names keep the order they were found in, so a repeated listing reads the same.
    std::stable_sort(apps.begin(), apps.end(), [](auto const& a, auto const& b) {
        return core::UnicodeLower(a.name) < core::UnicodeLower(b.name);
    });
    return apps;
}

} // namespace baseline
