// Every kind of action history entry in one place: its action type, its id prefix and its flags. Operations
// make their entries through NewEntry, so no two places can disagree about a kind.
#pragma once

#include "models/history.h"
#include "platform/clock.h"

#include <string>
#include <string_view>

namespace history {

enum class Rollback {
    Never,
    Always,
    WhenQuarantined, // cleanups: undoable from the quarantine list only when something was quarantined
};

struct ActionKind {
    std::string_view actionType;
    std::string_view idPrefix; // empty: the caller supplies the id (an incident capture uses its own)
    Rollback rollback;
    bool rolledBack;
};

namespace kinds {
inline constexpr ActionKind Cleanup{"CLEANUP", "action", Rollback::WhenQuarantined, false};
inline constexpr ActionKind RecycleBinEmpty{"CLEANUP", "recycle", Rollback::Never, false};
inline constexpr ActionKind ShaderReset{"SHADER_RESET", "action", Rollback::WhenQuarantined, false};
inline constexpr ActionKind QuarantineRestore{"QUARANTINE_RESTORE", "restore", Rollback::Never, true};
inline constexpr ActionKind QuarantinePurge{"QUARANTINE_PURGE", "purge", Rollback::Never, false};
inline constexpr ActionKind EmptyDirRemove{"EMPTY_DIR_REMOVE", "empty_dir", Rollback::Never, false};
inline constexpr ActionKind StorageSnapshot{"STORAGE_SNAPSHOT", "snap_action", Rollback::Never, false};
inline constexpr ActionKind StartupToggle{"STARTUP_TOGGLE", "startup", Rollback::Always, false};
inline constexpr ActionKind ServiceConfig{"SERVICE_CONFIG", "service", Rollback::Always, false};
inline constexpr ActionKind ServiceRestore{"SERVICE_RESTORE", "service_restore", Rollback::Never, false};
inline constexpr ActionKind ServiceStart{"SERVICE_START", "service_start", Rollback::Always, false};
inline constexpr ActionKind ServiceStop{"SERVICE_STOP", "service_stop", Rollback::Always, false};
inline constexpr ActionKind TaskConfig{"TASK_CONFIG", "task", Rollback::Always, false};
inline constexpr ActionKind LeftoverClean{"LEFTOVER_CLEAN", "uninstall", Rollback::WhenQuarantined, false};
inline constexpr ActionKind SoftwareUpdate{"SOFTWARE_UPDATE", "update", Rollback::Never, false};
inline constexpr ActionKind GameModeToggle{"GAMING_MODE_TOGGLE", "gamemode", Rollback::Always, false};
inline constexpr ActionKind GameDvrToggle{"GAME_DVR_TOGGLE", "gamedvr", Rollback::Always, false};
inline constexpr ActionKind MouseAccelToggle{"MOUSE_ACCEL_TOGGLE", "mouse_accel", Rollback::Always, false};
inline constexpr ActionKind MmcssGamesToggle{"MMCSS_GAMES_TOGGLE", "mmcss", Rollback::Always, false};
inline constexpr ActionKind TimerResolutionToggle{"TIMER_RESOLUTION_TOGGLE", "timer", Rollback::Never, false};
inline constexpr ActionKind RamTrim{"RAM_TRIM", "ram", Rollback::Never, false};
inline constexpr ActionKind NetworkDnsConfig{"NETWORK_DNS_CONFIG", "dns_config", Rollback::Always, false};
inline constexpr ActionKind TcpStackTune{"TCP_STACK_TUNE", "tcp_gaming", Rollback::Always, false};
inline constexpr ActionKind PowerScheme{"POWER_SCHEME", "power", Rollback::Always, false};
inline constexpr ActionKind PowerUnlock{"POWER_UNLOCK", "power_unlock", Rollback::Never, false};
inline constexpr ActionKind PrivacySetting{"PRIVACY_SETTING", "priv", Rollback::Always, false};
inline constexpr ActionKind PrivacyRestore{"PRIVACY_RESTORE", "priv_restore", Rollback::Never, false};
inline constexpr ActionKind BellmarkCapture{"BELLMARK_CAPTURE", "", Rollback::Never, false};
inline constexpr ActionKind RegistryStartupClean{"REGISTRY_STARTUP_CLEAN", "registry", Rollback::Always,
                                                 false};
inline constexpr ActionKind RegistryStartupRestore{"REGISTRY_STARTUP_RESTORE", "registry_restore",
                                                   Rollback::Never, false};
inline constexpr ActionKind RegistryClean{"REGISTRY_CLEAN", "registry_care", Rollback::Always, false};
inline constexpr ActionKind RegistryRestore{"REGISTRY_RESTORE", "registry_restore", Rollback::Never, false};
inline constexpr ActionKind BaselineCreate{"BASELINE_CREATE", "baseline_action", Rollback::Never, false};
} // namespace kinds

// "<prefix>_<unique nanoseconds>" for a kind with a prefix.
std::string NewId(ActionKind const& kind, platform::IClock& clock);

// An entry of `kind`; the ledger sets the timestamp when it records it. `quarantined` matters only for
// kinds whose rollback depends on it; `batchId` is the quarantine batch the action created, if any.
models::ActionHistoryEntry NewEntry(ActionKind const& kind, std::string id, std::string summary,
                                    std::string details = {}, bool quarantined = false,
                                    std::string batchId = {});

} // namespace history
