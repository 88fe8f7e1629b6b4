// The programs Windows starts at sign-in: the user's and the machine's Run keys, the user's parked values in
// RunDisabled, and the user's Startup folder. Switching a user's Run value off moves it, unchanged, into
// RunDisabled (which Windows does not read); switching it on moves it back. Windows' own startup switch
// (the StartupApproved values Task Manager and Settings write) is honoured: an entry it turned off is
// listed as off, and turning the entry on sets that switch on again.
#pragma once

#include "core/result.h"
#include "models/startup.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "startup/knowledge.h"

#include <mutex>
#include <string_view>
#include <vector>

namespace startup {

inline constexpr std::string_view kRunKey = R"(Software\Microsoft\Windows\CurrentVersion\Run)";
inline constexpr std::string_view kRunDisabledKey =
    R"(Software\Microsoft\Windows\CurrentVersion\RunDisabled)";
inline constexpr std::string_view kApprovedRunKey =
    R"(Software\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved\Run)";
inline constexpr std::string_view kApprovedRun32Key =
    R"(Software\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved\Run32)";
inline constexpr std::string_view kApprovedFolderKey =
    R"(Software\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved\StartupFolder)";
inline constexpr std::string_view kStartupFolder = R"(Microsoft\Windows\Start Menu\Programs\Startup)";

inline constexpr std::string_view kLocationUserRun = "HKCU Run";
inline constexpr std::string_view kLocationMachineRun = "HKLM Run";
inline constexpr std::string_view kLocationUserFolder = "User Startup Folder";

inline constexpr std::string_view kEntryChanged =
    "startup entry changed since it was listed; refresh before trying again";
inline constexpr std::string_view kDestinationHasEntry =
    "destination already contains this startup entry; no changes made";

// Moves the string value `name` from `fromKey` to `toKey` under `hive` (64-bit view), only while its data
// still equals `expectedCommand`; its type (REG_SZ or REG_EXPAND_SZ) and data travel unchanged, and
// `toKey` is created when missing. A source already gone while the destination holds the expected data
// counts as moved (another toggle got there first). The value ends in exactly one of the two keys: the
// destination copy is taken back only while the source still exists. Callers serialise moves of one
// value (StartupEntries holds one lock around every move).
core::Result<void> MoveRegistryValue(platform::IRegistry& registry, platform::Hive hive,
                                     std::string_view fromKey, std::string_view toKey, std::string_view name,
                                     std::string_view expectedCommand);

// true when Windows' startup switch for `name` under `approvedKey` says off (its first byte odd: 3 for an
// entry turned off, 2 for one turned on). A missing or unreadable switch is on.
bool SwitchedOff(platform::IRegistry& registry, platform::Hive hive, std::string_view approvedKey,
                 std::string_view name);

class StartupEntries {
public:
    StartupEntries(platform::IRegistry& registry, platform::IFileSystem& files,
                   platform::IEnvironment& environment)
        : m_registry(registry)
        , m_files(files)
        , m_environment(environment) {}

    // HKCU Run, HKCU RunDisabled, HKLM Run (64-bit view), then the user's Startup folder. A source that
    // cannot be read adds nothing; values that are not text are skipped. Never fails.
    std::vector<models::StartupEntry> ListStartupEntries();
    // Switches one listed entry on or off. Crucial entries are refused both ways; only the user's Run
    // values move, and any entry that Windows' switch turned off can be turned on again.
    core::Result<void> ToggleStartupEntry(bool enable, models::StartupEntry const& entry);

private:
    void ReadRunKey(std::vector<models::StartupEntry>& out, platform::Hive hive, std::string_view key,
                    std::string_view label, bool parked);
    void ReadStartupFolder(std::vector<models::StartupEntry>& out);
    // Sets Windows' switch for `name` back on, keeping the rest of the value. Nothing when it is on.
    core::Result<void> SwitchOn(platform::Hive hive, std::string_view approvedKey, std::string_view name);

    platform::IRegistry& m_registry;
    platform::IFileSystem& m_files;
    platform::IEnvironment& m_environment;
    std::mutex m_moveMutex; // one move at a time, so two toggles of one entry cannot both copy it
};

} // namespace startup
