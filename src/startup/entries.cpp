#include "startup/entries.h"

#include "core/winpath.h"

#include <algorithm>

namespace startup {
namespace {

using platform::Hive;
using platform::RegValue;
using platform::RegView;

constexpr RegView kView = RegView::Registry64;

constexpr std::uint32_t kErrorUnsupportedType = 1630; // ERROR_UNSUPPORTED_TYPE

core::Error SystemError(platform::SysError const& error) {
    return core::Error(error.text);
}

bool IsText(RegValue const& value) {
    return value.type == platform::kRegSz || value.type == platform::kRegExpandSz;
}

// The file name without everything from its last dot: "Tool.lnk" -> "Tool", ".hidden" -> "".
std::string DisplayName(std::string_view fileName) {
    std::size_t const dot = fileName.rfind('.');
    return std::string(dot == std::string_view::npos ? fileName : fileName.substr(0, dot));
}

models::StartupEntry MakeEntry(std::string_view label, std::string idName, std::string name,
                               std::string command, bool enabled) {
    models::StartupEntry entry;
    entry.id = std::string(label) + ":" + idName;
    StartupContext context = GetContextForCommand(name, command);
    entry.name = std::move(name);
    entry.command = std::move(command);
    entry.location = std::string(label);
    entry.enabled = enabled;
    entry.publisher = std::move(context.publisher);
    entry.description = std::move(context.description);
    entry.impact = std::move(context.impact);
    entry.isCrucial = context.isCrucial;
    return entry;
}

} // namespace

core::Result<void> MoveRegistryValue(platform::IRegistry& registry, Hive hive, std::string_view fromKey,
                                     std::string_view toKey, std::string_view name,
                                     std::string_view expectedCommand) {
    auto source = registry.Query(hive, fromKey, name, kView);
    if (!source) {
        if (!platform::IsMissing(source.error()))
            return core::Error("cannot read startup entry; refresh the list: " + source.error().text);
        // Gone from the source: done already when the destination holds it, as another toggle left it.
        auto const moved = registry.Query(hive, toKey, name, kView);
        if (moved && moved->AsString() == std::optional<std::string>(expectedCommand))
            return core::Ok();
        return core::Error("cannot read startup entry; refresh the list: " + source.error().text);
    }
    if (!IsText(*source))
        return SystemError(platform::SysError{kErrorUnsupportedType, "Data of this type is not supported"});
    if (source->AsString() != std::optional<std::string>(expectedCommand))
        return core::Error(std::string(kEntryChanged));

    if (auto created = registry.CreateKey(hive, toKey, kView); !created)
        return SystemError(created.error());
    auto const existing = registry.Query(hive, toKey, name, kView);
    if (existing)
        return core::Error(std::string(kDestinationHasEntry));
    if (!platform::IsMissing(existing.error()))
        return SystemError(existing.error());

    // The same bytes and type: REG_EXPAND_SZ stays unexpanded.
    if (auto written = registry.Set(hive, toKey, name, *source, kView); !written)
        return SystemError(written.error());
    auto deleted = registry.DeleteValue(hive, fromKey, name, kView);
    // Missing: the source vanished meanwhile, so the copy just written is the only one and stays.
    if (deleted || platform::IsMissing(deleted.error()))
        return core::Ok();
    auto cleared = registry.DeleteValue(hive, toKey, name, kView);
    if (cleared)
        return core::Error("startup state unchanged: " + deleted.error().text);
    return core::Error("source could not be removed (" + deleted.error().text +
                       "), and duplicate could not be cleared (" + cleared.error().text + ")");
}

bool SwitchedOff(platform::IRegistry& registry, Hive hive, std::string_view approvedKey,
                 std::string_view name) {
    auto const value = registry.Query(hive, approvedKey, name, kView);
    return value && value->type == platform::kRegBinary && !value->data.empty() && (value->data[0] & 1) != 0;
}

std::vector<models::StartupEntry> StartupEntries::ListStartupEntries() {
    std::vector<models::StartupEntry> entries;
    ReadRunKey(entries, Hive::CurrentUser, kRunKey, kLocationUserRun, false);
    ReadRunKey(entries, Hive::CurrentUser, kRunDisabledKey, kLocationUserRun, true);
    ReadRunKey(entries, Hive::LocalMachine, kRunKey, kLocationMachineRun, false);
    ReadStartupFolder(entries);
    return entries;
}

void StartupEntries::ReadRunKey(std::vector<models::StartupEntry>& out, Hive hive, std::string_view key,
                                std::string_view label, bool parked) {
    auto names = m_registry.ValueNames(hive, key, kView);
    if (!names)
        return;
    for (std::string const& name : *names) {
        auto value = m_registry.Query(hive, key, name, kView);
        if (!value || !IsText(*value))
            continue;
        bool enabled = !parked && !SwitchedOff(m_registry, hive, kApprovedRunKey, name);
        // The machine's 32-bit Run values have their switches under Run32; a name may be listed there.
        if (enabled && hive == Hive::LocalMachine && !m_registry.Query(hive, kApprovedRunKey, name, kView) &&
            SwitchedOff(m_registry, hive, kApprovedRun32Key, name))
            enabled = false;
        out.push_back(MakeEntry(label, name, name, *value->AsString(), enabled));
    }
}

void StartupEntries::ReadStartupFolder(std::vector<models::StartupEntry>& out) {
    auto const appData = m_environment.Get("APPDATA");
    if (!appData || !core::winpath::IsAbs(*appData))
        return;
    std::string const folder = core::winpath::Join(*appData, kStartupFolder);
    std::vector<std::string> names;
    auto listed = m_files.ListDir(folder, [&](platform::FileInfo const& info) {
        if (!info.isDir)
            names.push_back(info.name);
        return true;
    });
    if (!listed)
        return;
    for (std::string const& name : names) {
        bool const enabled = !SwitchedOff(m_registry, Hive::CurrentUser, kApprovedFolderKey, name);
        out.push_back(MakeEntry(kLocationUserFolder, name, DisplayName(name),
                                core::winpath::Join(folder, name), enabled));
    }
}

core::Result<void> StartupEntries::SwitchOn(Hive hive, std::string_view approvedKey, std::string_view name) {
    auto value = m_registry.Query(hive, approvedKey, name, kView);
    if (!value || value->type != platform::kRegBinary || value->data.empty() || (value->data[0] & 1) == 0)
        return core::Ok();
    RegValue on = *value;
    on.data[0] = 2;
    if (auto written = m_registry.Set(hive, approvedKey, name, on, kView); !written)
        return SystemError(written.error());
    return core::Ok();
}

core::Result<void> StartupEntries::ToggleStartupEntry(bool enable, models::StartupEntry const& entry) {
    if (entry.isCrucial || GetContextForCommand(entry.name, entry.command).isCrucial)
        return core::Error("crucial system/security component cannot be disabled: " + entry.name);

    if (entry.location == kLocationUserRun) {
        std::lock_guard lock(m_moveMutex);
        if (!enable)
            return MoveRegistryValue(m_registry, Hive::CurrentUser, kRunKey, kRunDisabledKey, entry.name,
                                     entry.command);
        // A value still in Run counts as moved, so an entry Windows' switch alone turned off comes on.
        if (auto moved = MoveRegistryValue(m_registry, Hive::CurrentUser, kRunDisabledKey, kRunKey,
                                           entry.name, entry.command);
            !moved)
            return moved;
        return SwitchOn(Hive::CurrentUser, kApprovedRunKey, entry.name);
    }

    std::string const refusal =
        "reversible toggling for " + entry.location + " not supported directly without elevation";
    if (!enable)
        return core::Error(refusal);
    // Turning on what Windows' own switch turned off needs only that switch.
    if (entry.location == kLocationMachineRun) {
        for (std::string_view key : {kApprovedRunKey, kApprovedRun32Key}) {
            if (SwitchedOff(m_registry, Hive::LocalMachine, key, entry.name)) {
                auto const value = m_registry.Query(Hive::LocalMachine, kRunKey, entry.name, kView);
                if (!value || value->AsString() != entry.command)
                    return core::Error(std::string(kEntryChanged));
                return SwitchOn(Hive::LocalMachine, key, entry.name);
            }
        }
    } else if (entry.location == kLocationUserFolder) {
        std::string const fileName = entry.id.substr(std::min(entry.id.size(), entry.location.size() + 1));
        if (!fileName.empty() && core::winpath::Base(entry.command) == fileName &&
            SwitchedOff(m_registry, Hive::CurrentUser, kApprovedFolderKey, fileName))
            return SwitchOn(Hive::CurrentUser, kApprovedFolderKey, fileName);
    }
    return core::Error(refusal);
}

} // namespace startup
