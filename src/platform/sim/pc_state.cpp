/*
 * Turns a PcState into the JSON object kept in pc.json and parses it back, checking every field's
 * type on the way in. Both directions use the same keys, so a state written by StateToJson reads
 * back equal, except that "version" is written but never read. The Read helper and the name table
 * for ToolMode keep the parsing terse. Any member of the wrong type, or any malformed list item,
 * turns the whole file into one "pc.json is damaged" error. No partial state is ever returned.
 */
#include "platform/sim/pc_state.h"

namespace platform::sim {
namespace {

// Maps each ToolMode to the name stored under "toolModes". Both directions search this one table,
// so a mode missing from it cannot be saved or loaded by name.
constexpr std::pair<ToolMode, std::string_view> kToolModes[] = {
    {ToolMode::Ok, "ok"},           {ToolMode::Fail, "fail"}, {ToolMode::Hang, "hang"},
    {ToolMode::Garbled, "garbled"}, {ToolMode::Stub, "stub"}, {ToolMode::Missing, "missing"},
};

template <typename T>
bool Read(core::Json const& object, char const* key, T& out) {
    if (!object.contains(key))
        return true;
    core::Json const& value = object[key];
    if constexpr (std::is_same_v<T, bool>) {
        if (!value.is_boolean())
            return false;
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (!value.is_string())
            return false;
    } else {
        if (!value.is_number_integer())
            return false;
    }
    out = value.get<T>();
    return true;
}

} // namespace

std::string_view ToolModeName(ToolMode mode) {
    for (auto const& [value, name] : kToolModes) {
        if (value == mode)
            return name;
    }
    // A value not in the table is written as "ok", so it reads back as ToolMode::Ok.
    return "ok";
}

// The comparison is exact and case-sensitive: "Fail" or " fail" give nullopt, which StateFromJson
// reports as damage.
std::optional<ToolMode> ParseToolMode(std::string_view name) {
    for (auto const& [value, known] : kToolModes) {
        if (known == name)
            return value;
    }
    return std::nullopt;
}

core::Json StateToJson(PcState const& state) {
    core::Json json = core::Json::object();
    json["version"] = 1;
    json["userName"] = state.userName;
    json["userSid"] = state.userSid;
    json["computerName"] = state.computerName;
    json["elevated"] = state.elevated;
    json["sessionId"] = state.sessionId;
    json["ownPid"] = state.ownPid;
    json["nextPid"] = state.nextPid;
    json["executablePath"] = state.executablePath;
    // Each environment entry is stored as a two-element array [name, value] rather than an object
    // member. That keeps the order in which Windows lists them and allows names that differ only
    // in case.
    core::Json environment = core::Json::array();
    for (auto const& [name, value] : state.environment)
        environment.push_back(core::Json::array({name, value}));
    json["environment"] = std::move(environment);
    core::Json folders = core::Json::object();
    // knownFolders is a std::map, so it is written in key order whatever order the folders were
    // added in.
    for (auto const& [name, path] : state.knownFolders)
        folders[name] = path;
    json["knownFolders"] = std::move(folders);
    core::Json drives = core::Json::array();
    for (MappedDrive const& drive : state.drives) {
        core::Json item = core::Json::object();
        // The letter is stored as a one-character string, such as 'E' giving "E". StateFromJson
        // accepts only strings of exactly that length.
        item["letter"] = std::string(1, drive.letter);
        item["hostFolder"] = drive.hostFolder;
        item["driveType"] = drive.driveType;
        drives.push_back(std::move(item));
    }
    json["drives"] = std::move(drives);
    core::Json processes = core::Json::array();
    for (SimProcess const& process : state.processes) {
        core::Json item = core::Json::object();
        item["pid"] = process.pid;
        item["parentPid"] = process.parentPid;
        item["imagePath"] = process.imagePath;
        item["sessionId"] = process.sessionId;
        item["userSid"] = process.userSid;
        item["creationTime"] = process.creationTime;
        item["priorityClass"] = process.priorityClass;
        item["workingSetBytes"] = process.workingSetBytes;
        item["foreground"] = process.foreground;
        item["protected"] = process.isProtected;
        processes.push_back(std::move(item));
    }
    json["processes"] = std::move(processes);
    core::Json events = core::Json::array();
    for (SimEvent const& event : state.events) {
        core::Json item = core::Json::object();
        item["logName"] = event.logName;
        item["provider"] = event.provider;
        item["eventId"] = event.eventId;
        item["level"] = event.level;
        item["timeUnixNanos"] = event.timeUnixNanos;
        item["message"] = event.message;
        events.push_back(std::move(item));
    }
    json["events"] = std::move(events);
    core::Json modes = core::Json::object();
    for (auto const& [tool, mode] : state.toolModes)
        modes[tool] = std::string(ToolModeName(mode));
    json["toolModes"] = std::move(modes);
    json["runningServices"] = state.runningServices;
    core::Json tasks = core::Json::array();
    for (SimTask const& task : state.tasks) {
        core::Json item = core::Json::object();
        item["path"] = task.path;
        item["status"] = task.status;
        item["enabled"] = task.enabled;
        item["author"] = task.author;
        item["action"] = task.action;
        item["comment"] = task.comment;
        item["triggers"] = task.triggers;
        tasks.push_back(std::move(item));
    }
    json["tasks"] = std::move(tasks);
    core::Json packages = core::Json::array();
    for (SimWingetPackage const& package : state.wingetPackages) {
        core::Json item = core::Json::object();
        item["id"] = package.id;
        item["uninstallKey"] = package.uninstallKey;
        item["available"] = package.available;
        item["versionRange"] = package.versionRange;
        item["explicitTargeting"] = package.explicitTargeting;
        item["upgradeExitCode"] = package.upgradeExitCode;
        item["keepsVersion"] = package.keepsVersion;
        item["installerHangs"] = package.installerHangs;
        item["restartRequired"] = package.restartRequired;
        item["downloadMs"] = package.downloadMs;
        packages.push_back(std::move(item));
    }
    json["wingetPackages"] = std::move(packages);
    json["wingetPins"] = state.wingetPins;
    json["wingetOlderWording"] = state.wingetOlderWording;
    return json;
}

core::Result<PcState> StateFromJson(core::Json const& json) {
    // One error value shared by every check below. The caller learns that the file is damaged, but
    // not where.
    core::Error const damaged("pc.json is damaged");
    if (!json.is_object())
        return damaged;
    PcState state;
    // Ensures the environment holds only the pairs listed in the file.
    state.environment.clear();
    // The scalar fields are optional, but when present must have the right type. For example,
    // "ownPid": "42" makes the file damaged, while a missing "ownPid" keeps the default 4242.
    if (!Read(json, "userName", state.userName) || !Read(json, "userSid", state.userSid) ||
        !Read(json, "computerName", state.computerName) || !Read(json, "elevated", state.elevated) ||
        !Read(json, "sessionId", state.sessionId) || !Read(json, "ownPid", state.ownPid) ||
        !Read(json, "nextPid", state.nextPid) || !Read(json, "executablePath", state.executablePath))
        return damaged;
    // A list section that is missing or is not an array is skipped and left empty. Only malformed
    // entries inside a section count as damage.
    if (json.contains("environment") && json["environment"].is_array()) {
        for (core::Json const& pair : json["environment"]) {
            // Each pair must be exactly two strings. A three-element entry or a number value
            // rejects the file.
            if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string())
                return damaged;
            state.environment.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
        }
    }
    if (json.contains("knownFolders") && json["knownFolders"].is_object()) {
        for (auto const& [name, path] : json["knownFolders"].items()) {
            if (!path.is_string())
                return damaged;
            state.knownFolders[name] = path.get<std::string>();
        }
    }
    if (json.contains("drives") && json["drives"].is_array()) {
        for (core::Json const& item : json["drives"]) {
            MappedDrive drive;
            std::string letter;
            // The letter key must be present here even though Read itself allows it to be missing.
            // An empty string fails the size check, so a drive without a letter is rejected.
            // hostFolder and driveType may be missing and keep their defaults: no folder, and a
            // fixed drive.
            if (!item.is_object() || !Read(item, "letter", letter) || letter.size() != 1 ||
                !Read(item, "hostFolder", drive.hostFolder) || !Read(item, "driveType", drive.driveType))
                return damaged;
            drive.letter = letter[0];
            state.drives.push_back(std::move(drive));
        }
    }
    if (json.contains("processes") && json["processes"].is_array()) {
        for (core::Json const& item : json["processes"]) {
            SimProcess process;
            // Every process field is optional. A bare {} entry yields a process with pid 0 and the
            // other SimProcess defaults.
            if (!item.is_object() || !Read(item, "pid", process.pid) ||
                !Read(item, "parentPid", process.parentPid) || !Read(item, "imagePath", process.imagePath) ||
                !Read(item, "sessionId", process.sessionId) || !Read(item, "userSid", process.userSid) ||
                !Read(item, "creationTime", process.creationTime) ||
                !Read(item, "priorityClass", process.priorityClass) ||
                !Read(item, "workingSetBytes", process.workingSetBytes) ||
                !Read(item, "foreground", process.foreground) ||
                !Read(item, "protected", process.isProtected))
                return damaged;
            state.processes.push_back(std::move(process));
        }
    }
    if (json.contains("events") && json["events"].is_array()) {
        for (core::Json const& item : json["events"]) {
            SimEvent event;
            if (!item.is_object() || !Read(item, "logName", event.logName) ||
                !Read(item, "provider", event.provider) || !Read(item, "eventId", event.eventId) ||
                !Read(item, "level", event.level) || !Read(item, "timeUnixNanos", event.timeUnixNanos) ||
                !Read(item, "message", event.message))
                return damaged;
            state.events.push_back(std::move(event));
        }
    }
    if (json.contains("toolModes") && json["toolModes"].is_object()) {
        for (auto const& [tool, name] : json["toolModes"].items()) {
            // A mode name that is not a string, or is not one of the six names in the table, is
            // treated as damage and not defaulted.
            auto const mode = name.is_string() ? ParseToolMode(name.get<std::string>()) : std::nullopt;
            if (!mode)
                return damaged;
            state.toolModes[tool] = *mode;
        }
    }
    if (json.contains("runningServices") && json["runningServices"].is_array()) {
        for (core::Json const& name : json["runningServices"]) {
            if (!name.is_string())
                return damaged;
            state.runningServices.push_back(name.get<std::string>());
        }
    }
    if (json.contains("tasks") && json["tasks"].is_array()) {
        for (core::Json const& item : json["tasks"]) {
            SimTask task;
            // Unlike the other fields of a task, "triggers" is required and must be an array. A
            // task object without it rejects the file.
            if (!item.is_object() || !Read(item, "path", task.path) || !Read(item, "status", task.status) ||
                !Read(item, "enabled", task.enabled) || !Read(item, "author", task.author) ||
                !Read(item, "action", task.action) || !Read(item, "comment", task.comment) ||
                !item.contains("triggers") || !item["triggers"].is_array())
                return damaged;
            for (core::Json const& trigger : item["triggers"]) {
                // Each trigger must be a string. One number among them is enough to mark the file
                // damaged.
                if (!trigger.is_string())
                    return damaged;
                task.triggers.push_back(trigger.get<std::string>());
            }
            state.tasks.push_back(std::move(task));
        }
    }
    if (json.contains("wingetPackages") && json["wingetPackages"].is_array()) {
        for (core::Json const& item : json["wingetPackages"]) {
            SimWingetPackage package;
            if (!item.is_object() || !Read(item, "id", package.id) ||
                !Read(item, "uninstallKey", package.uninstallKey) ||
                !Read(item, "available", package.available) ||
                !Read(item, "versionRange", package.versionRange) ||
                !Read(item, "explicitTargeting", package.explicitTargeting) ||
                !Read(item, "upgradeExitCode", package.upgradeExitCode) ||
                !Read(item, "keepsVersion", package.keepsVersion) ||
                !Read(item, "installerHangs", package.installerHangs) ||
                !Read(item, "restartRequired", package.restartRequired) ||
                !Read(item, "downloadMs", package.downloadMs))
                return damaged;
            state.wingetPackages.push_back(std::move(package));
        }
    }
    // wingetOlderWording is a plain flag read like the top-level scalars: missing means false, and
    // a non-boolean value is damage.
    if (!Read(json, "wingetOlderWording", state.wingetOlderWording))
        return damaged;
    if (json.contains("wingetPins") && json["wingetPins"].is_array()) {
        for (core::Json const& pin : json["wingetPins"]) {
            if (!pin.is_string())
                return damaged;
            state.wingetPins.push_back(pin.get<std::string>());
        }
    }
    return state;
}

} // namespace platform::sim
