/*
 * Manages a fixed list of 32 Windows services: it lists their state through a PowerShell query,
 * changes start types through sc.exe, and keeps each service's first-seen registry start settings
 * in a JSON file in the data folder so they can be put back. SetServiceStartType saves the
 * original, read from the service's registry key, before the first change and never overwrites it.
 * RestoreServiceStartType reapplies it, rewrites DelayedAutoStart, re-reads the key to confirm and
 * only then drops the record. m_mutex serialises every read-then-write of that file; starting and
 * stopping touch neither the file nor the lock.
 */
#include "startup/services.h"

#include "core/text.h"
#include "core/winpath.h"
#include "localstore/atomic.h"
#include "localstore/data_folder.h"
#include "sysproc/cmd.h"
#include "toolscripts/service_query.h"

#include <algorithm>
#include <array>
#include <limits>

namespace startup {
namespace {

using platform::Hive;
using platform::RegView;

// All reads and writes of service keys use the 64-bit registry view.
constexpr RegView kView = RegView::Registry64;
// The file holds at most 32 small objects; anything far larger was not written by the program.
constexpr std::uint64_t kMaxOriginalsBytes = 64 * 1024;

// Field order per row: key, display name, category, impact, recommended start type, description.
// The key must be the lower-case service name, because FindCuratedService compares it with a
// lower-cased argument, ParseServiceOriginals keeps only exact key matches, and
// QueryWindowsServices joins all keys into the PowerShell query. recommendedState should be
// spelled Auto, Manual or Disabled so it can match StartTypeName's output.
constexpr std::array<CuratedService, 32> kCurated = {{
    {"diagtrack", "Connected User Experiences and Telemetry", "Telemetry", "Medium", "Disabled",
     "Transmits diagnostic, usage, and telemetry logs to Microsoft in the background. Disabling reduces idle "
     "network and CPU wakeups."},
    {"sysmain", "SysMain (Superfetch)", "Disk I/O", "High", "Disabled",
     "Caches frequently used apps into RAM. On modern NVMe SSDs, it generates continuous background write "
     "I/O "
     "with negligible speed benefit."},
    {"wersvc", "Windows Error Reporting", "Diagnostics", "Low", "Manual",
     "Captures crash dumps and reports unhandled application crashes to Microsoft. Safe on Manual for "
     "on-demand reporting without background polling."},
    {"dmwappushservice", "WAP Push Message Routing Service", "Telemetry", "Low", "Disabled",
     "Routes device management WAP push messages and telemetry. Not required on typical home desktop and "
     "gaming systems."},
    {"mapsbroker", "Downloaded Maps Manager", "General", "Low", "Disabled",
     "Manages downloaded offline maps for the Windows Maps app. Safe to disable if offline maps are not "
     "used."},
    {"retaildemo", "Retail Demo Service", "General", "Low", "Disabled",
     "Controls device activity when placed in retail demonstration mode. Unnecessary on personal computers."},
    {"xblauthmanager", "Xbox Live Auth Manager", "Gaming", "Low", "Manual",
     "Authenticates Xbox Live accounts and cloud saves. Keep on Manual if you play Game Pass/Xbox titles; "
     "safe "
     "to disable otherwise."},
    {"xboxnetapisvc", "Xbox Live Networking Service", "Gaming", "Low", "Manual",
     "Provides peer-to-peer networking support for Xbox Live party chat and multiplayer games. Set to Manual "
     "for gaming."},
    {"wsearch", "Windows Search Indexer", "Disk I/O", "High", "Manual",
     "Indexes file contents for Start menu search. Can cause high disk read spikes during heavy gaming or "
     "compilation."},
    {"phonesvc", "Phone Service", "General", "Low", "Manual",
     "Manages mobile telephony state and Phone Link synchronization. Safe to set to Manual if Phone Link is "
     "not used."},
    {"spooler", "Print Spooler", "Peripherals", "Medium", "Manual",
     "Loads print jobs to memory for physical printers. If you do not have a physical printer attached, "
     "setting to Manual saves RAM and closes PrintNightmare attack vectors."},
    {"fax", "Windows Fax Service", "General", "Low", "Disabled",
     "Manages sending and receiving faxes. Obsolete on modern personal and gaming PCs. Safe to disable."},
    {"remoteregistry", "Remote Registry", "Security", "Low", "Disabled",
     "Enables remote network users to modify Windows registry settings. Major security risk if running on "
     "home/gaming computers. Should always be Disabled."},
    {"bthserv", "Bluetooth Support Service", "Peripherals", "Low", "Manual",
     "Discovers and manages remote Bluetooth devices. Keep on Manual/Auto if you use Bluetooth controllers "
     "or "
     "headsets; disable if using wired peripherals only."},
    {"wisvc", "Windows Insider Service", "Diagnostics", "Low", "Manual",
     "Provides infrastructure support for Windows Insider preview builds. Setting to Manual prevents "
     "background beta build polling."},
    {"edgeupdate", "Microsoft Edge Update Service (edgeupdate)", "General", "Low", "Auto",
     "Installs Microsoft Edge updates. Keep automatic updates enabled to receive security fixes."},
    {"edgeupdatem", "Microsoft Edge Update Service (edgeupdatem)", "General", "Low", "Manual",
     "Secondary update worker for Edge. Setting to Manual prevents unsolicited network wakeups."},
    {"gupdate", "Google Update Service (gupdate)", "General", "Low", "Auto",
     "Installs Google Chrome updates. Keep automatic updates enabled to receive security fixes."},
    {"gupdatem", "Google Update Service (gupdatem)", "General", "Low", "Manual",
     "On-demand updater worker for Google Chrome. Safe to keep on Manual."},
    {"lfsvc", "Geolocation Service", "Telemetry", "Low", "Disabled",
     "Monitors the physical geolocation of the system and transmits coordinates to apps requesting location "
     "data. Safe to disable on desktops."},
    {"wbiosrvc", "Windows Biometric Service", "Security", "Low", "Manual",
     "Handles Windows Hello biometric credential sensors (fingerprint reader and facial recognition camera). "
     "Safe on Manual if biometrics are unused."},
    {"wmpnetwk", "Windows Media Player Network Sharing", "General", "Low", "Disabled",
     "Shares media libraries over local UPnP network protocols. Obsolete on modern systems and introduces "
     "network listening ports."},
    {"trkwks", "Distributed Link Tracking Client", "General", "Low", "Disabled",
     "Maintains links between NTFS files across domain network volumes. Consumes background CPU on "
     "standalone "
     "home computers."},
    {"cdpsvc", "Connected Devices Platform Service", "General", "Low", "Manual",
     "Manages cross-device connectivity, phone integration, and shared experiences. Safe on Manual if not "
     "syncing with other Windows PCs."},
    {"diagnosticshub.standardcollector.service", "Diagnostics Hub Standard Collector", "Diagnostics", "Low",
     "Manual",
     "Collects real-time diagnostic trace sessions for developer diagnostics. Not needed during regular "
     "desktop or gaming use."},
    {"pcasvc", "Program Compatibility Assistant Service", "General", "Low", "Manual",
     "Monitors installed programs for compatibility issues and displays elevation prompts. Safe on Manual "
     "for "
     "experienced users."},
    {"sensrsvc", "Sensor Service", "Peripherals", "Low", "Disabled",
     "Monitors orientation, ambient light, and accelerometer sensors. Safe to disable on non-convertible "
     "desktop PCs."},
    {"seclogon", "Secondary Logon", "Security", "Low", "Manual",
     "Enables starting processes under alternate credentials ('Run as different user'). Set to Manual so it "
     "only starts when requested."},
    {"iphlpsvc", "IP Helper", "General", "Low", "Manual",
     "Provides tunnel connectivity using IPv6 transition technologies (6to4, ISATAP, Port Proxy, and "
     "Teredo). "
     "Native IPv6 works without this."},
    {"shpamsvc", "Shared PC Account Manager", "General", "Low", "Disabled",
     "Manages profiles and account policies for shared educational or enterprise kiosk PCs. Safe to disable "
     "on personal PCs."},
    {"xboxgipsvc", "Xbox Accessory Management Service", "Gaming", "Low", "Manual",
     "Manages firmware and wired accessories for Xbox controllers. Safe on Manual (starts only when an Xbox "
     "accessory is plugged in)."},
    {"defragsvc", "Optimize Drives (Defrag Service)", "Disk I/O", "Medium", "Manual",
     "Handles disk defragmentation and SSD TRIM optimization. Safe on Manual for scheduled maintenance "
     "without "
     "background disk spikes."},
}};

// Position i names status i + 1, so the order must not change.
constexpr std::array<std::string_view, 7> kStatusNames = {"Stopped",    "Starting", "Stopping", "Running",
                                                          "Continuing", "Pausing",  "Paused"};

// Joins kServicesKey and the key with a backslash, e.g. kServicesKey followed by a backslash and
// sysmain.
std::string ServiceKeyPath(std::string_view key) {
    return std::string(kServicesKey) + "\\" + std::string(key);
}

// Status 4 gives kStatusNames[3], "Running"; 0, negative values and anything above 7 give
// "Unknown" instead of indexing the array.
std::string StatusName(std::int64_t status) {
    return status >= 1 && status <= 7 ? std::string(kStatusNames[static_cast<std::size_t>(status - 1)])
                                      : "Unknown";
}

// Only 2 and 4 get their own names; every other value, including 3 and unexpected ones such as 0
// or 1, is shown as Manual.
std::string StartTypeName(std::int64_t startType) {
    return startType == 2 ? "Auto" : startType == 4 ? "Disabled" : "Manual";
}

// Describes a saved original for display: start 2 is Automatic, and delayed only when a
// DelayedAutoStart value existed and was non-zero; 3 is Manual; any other value reads as Disabled.
std::string OriginalName(ServiceOriginal const& original) {
    if (original.start == 2)
        return original.hasDelayed && original.delayed != 0 ? "Automatic (delayed)" : "Automatic";
    return original.start == 3 ? "Manual" : "Disabled";
}

// Reads one object from the PowerShell output. Name as a string and Status and StartType as
// integers are required, and any gap fails with the shape error; DisplayName is optional and stays
// empty when absent or not a string.
core::Result<ReportedService> ReadReported(core::Json const& object) {
    core::Error const shape("expected objects with Name, DisplayName, Status and StartType");
    if (!object.is_object())
        return shape;
    ReportedService service;
    auto const name = object.find("Name");
    auto const display = object.find("DisplayName");
    auto const status = object.find("Status");
    auto const start = object.find("StartType");
    if (name == object.end() || !name->is_string() || status == object.end() ||
        !status->is_number_integer() || start == object.end() || !start->is_number_integer())
        return shape;
    service.name = name->get<std::string>();
    if (display != object.end() && display->is_string())
        service.displayName = display->get<std::string>();
    service.status = status->get<std::int64_t>();
    service.startType = start->get<std::int64_t>();
    return service;
}

// Accepts only integer JSON values within 0..4294967295 and writes out only on success; e.g. -1 or
// 4294967296 return false and leave out unchanged.
bool ReadUint(core::Json const& object, char const* key, std::uint32_t& out) {
    auto const found = object.find(key);
    if (found == object.end() || !found->is_number_integer())
        return false;
    auto const value = found->get<std::int64_t>();
    if (value < 0 || value > std::numeric_limits<std::uint32_t>::max())
        return false;
    out = static_cast<std::uint32_t>(value);
    return true;
}

} // namespace

std::span<CuratedService const> CuratedServices() {
    return kCurated;
}

CuratedService const* FindCuratedService(std::string_view name) {
    std::string const lower = core::AsciiLower(name);
    for (CuratedService const& row : kCurated) {
        if (row.key == lower)
            return &row;
    }
    return nullptr;
}

// Turns the saved-originals file into a map. A JSON null gives an empty map; any other non-object,
// or any entry lacking integer Start and Delayed or a boolean HasDelayed, fails the whole parse
// rather than skipping that entry.
core::Result<ServiceOriginals> ParseServiceOriginals(core::Json const& json) {
    ServiceOriginals originals;
    if (json.is_null())
        return originals;
    if (!json.is_object())
        return core::Error("expected an object keyed by service name");
    for (auto const& [key, value] : json.items()) {
        ServiceOriginal original;
        if (!value.is_object() || !ReadUint(value, "Start", original.start) ||
            !ReadUint(value, "Delayed", original.delayed) || !value.contains("HasDelayed") ||
            !value["HasDelayed"].is_boolean())
            return core::Error("the entry for " + key + " is not {Start, Delayed, HasDelayed}");
        original.hasDelayed = value["HasDelayed"].get<bool>();
        // Only the curated services are ever saved; another name came from somewhere else.
        CuratedService const* row = FindCuratedService(key);
        // FindCuratedService lower-cases before matching, so this equality keeps only exact
        // lower-case keys: "sysmain" is kept, while "SysMain" finds the row but is dropped without
        // an error.
        if (row != nullptr && row->key == key)
            originals.emplace(key, original);
    }
    return originals;
}

// Inverse of ParseServiceOriginals: each entry becomes {Start, Delayed, HasDelayed} under its key,
// so a map with curated keys reads back unchanged.
core::Json ServiceOriginalsToJson(ServiceOriginals const& originals) {
    core::Json json = core::Json::object();
    for (auto const& [key, original] : originals) {
        core::Json entry = core::Json::object();
        entry["Start"] = original.start;
        entry["Delayed"] = original.delayed;
        entry["HasDelayed"] = original.hasDelayed;
        json[key] = std::move(entry);
    }
    return json;
}

// Trims the output before parsing. An array yields one service per element, one malformed element
// fails the whole list, and an empty array gives an empty list. A lone object is accepted as a
// one-service list, but only when its Name is non-empty.
core::Result<std::vector<ReportedService>> ParseServiceQuery(std::string_view output) {
    auto parsed = core::ParseJson(core::Trim(output));
    if (!parsed)
        return core::Error::Wrap("failed parsing services", parsed.error());
    std::vector<ReportedService> services;
    if (parsed->is_array()) {
        for (core::Json const& object : *parsed) {
            auto service = ReadReported(object);
            if (!service)
                return core::Error::Wrap("failed parsing services", service.error());
            services.push_back(std::move(*service));
        }
        return services;
    }
    auto single = ReadReported(*parsed);
    if (!single)
        return core::Error::Wrap("failed parsing services", single.error());
    if (single->name.empty())
        return core::Error("failed parsing services: the service has no name");
    services.push_back(std::move(*single));
    return services;
}

// Decides whether an sc.exe failure message means the service is already in the wanted state. For
// start it looks for "1056" or "already running", for stop "1062" or "not been started"; the
// numbers are searched in the text as given, the phrases without regard to case.
bool ScAnswerCountsAsDone(std::string_view answer, bool start) {
    std::string const lower = core::AsciiLower(answer);
    if (start)
        return answer.find("1056") != std::string_view::npos ||
               lower.find("already running") != std::string::npos;
    return answer.find("1062") != std::string_view::npos ||
           lower.find("not been started") != std::string::npos;
}

// The file lives in the program's data folder; an error resolving that folder is passed on to
// every caller.
core::Result<std::string> Services::OriginalsPath() {
    return localstore::DataPath(m_platform.environment, kServiceOriginalsFile);
}

// Callers hold m_mutex, so a read and the write that follows form one step. A missing file means
// nothing has been saved yet and gives an empty map, at Lstat and again at ReadFile, so a file
// removed between the two behaves the same.
core::Result<ServiceOriginals> Services::ReadOriginals() {
    auto path = OriginalsPath();
    if (!path)
        return std::move(path).error();
    auto const info = m_platform.files.Lstat(*path);
    if (!info) {
        if (platform::IsMissing(info.error()))
            return ServiceOriginals{};
        return platform::ToError("could not read saved service values", info.error());
    }
    core::Error const unreadable("could not read saved service values: the file is not a small regular file");
    // The checks use Lstat's view of the path itself, so a directory, a reparse point or a file
    // over kMaxOriginalsBytes is refused before any bytes are read.
    if (info->isDir || info->IsReparsePoint() || info->sizeBytes > kMaxOriginalsBytes)
        return unreadable;
    auto text = m_platform.files.ReadFile(*path);
    if (!text) {
        if (platform::IsMissing(text.error()))
            return ServiceOriginals{};
        return platform::ToError("could not read saved service values", text.error());
    }
    auto json = core::ParseJson(*text);
    if (!json)
        return core::Error::Wrap("could not read saved service values", json.error());
    auto originals = ParseServiceOriginals(*json);
    if (!originals)
        return core::Error::Wrap("could not read saved service values", originals.error());
    return originals;
}

// Writes the whole map each time, so removing an entry means writing the map without it; the
// platform's file and crypto services are passed to localstore::WriteJSON.
core::Result<void> Services::WriteOriginals(ServiceOriginals const& originals) {
    auto path = OriginalsPath();
    if (!path)
        return std::move(path).error();
    return localstore::WriteJSON(m_platform.files, m_platform.crypto, *path,
                                 ServiceOriginalsToJson(originals));
}

// Reads the service's current Start and DelayedAutoStart from its registry key. Start must exist
// and be a DWORD. A missing DelayedAutoStart leaves hasDelayed false and delayed at its default; a
// value that is present but not numeric, or any other read error, fails.
core::Result<ServiceOriginal> Services::ReadServiceOriginal(std::string_view key) {
    std::string const path = ServiceKeyPath(key);
    auto const start = m_platform.registry.Query(Hive::LocalMachine, path, "Start", kView);
    if (!start)
        return platform::ToError("read the start type of " + std::string(key), start.error());
    ServiceOriginal original;
    auto const startValue = start->AsDword();
    if (!startValue)
        return core::Error("read the start type of " + std::string(key) + ": Start is not a number");
    original.start = *startValue;
    auto const delayed = m_platform.registry.Query(Hive::LocalMachine, path, "DelayedAutoStart", kView);
    if (delayed) {
        auto const delayedValue = delayed->AsDword();
        if (!delayedValue)
            return core::Error("read the start type of " + std::string(key) +
                               ": DelayedAutoStart is not a number");
        original.delayed = *delayedValue;
        original.hasDelayed = true;
    } else if (!platform::IsMissing(delayed.error())) {
        return platform::ToError("read the start type of " + std::string(key), delayed.error());
    }
    // Checked only after both reads: a Start of 0, 1 or anything above 4 is refused, so only 2, 3
    // and 4 come out of this read.
    if (original.start < 2 || original.start > 4)
        return core::Error("driver startup types are not supported");
    return original;
}

// Runs sc.exe from the system folder in a hidden window with the shared m_timeout; callers read a
// failure's Message() for sc's answer.
core::Result<platform::RunResult> Services::RunSc(std::vector<std::string> arguments) {
    return sysproc::HiddenCmdContext(m_platform.runner, {}, m_timeout,
                                     sysproc::SystemTool(m_platform.environment, "sc.exe"),
                                     std::move(arguments))
        .Run();
}

// Runs the service query script through PowerShell for the 32 curated names, parses its JSON, then
// adds to each reported service the table's text and any saved original.
core::Result<std::vector<models::ServiceEntry>> Services::QueryWindowsServices() {
    std::string names;
    // Keys are comma-joined with no separator before the first, e.g. "diagtrack,sysmain,...".
    for (CuratedService const& row : kCurated)
        names += (names.empty() ? "" : ",") + std::string(row.key);
    std::string script(toolscripts::kServiceQuery);
    // 7 is the length of "%NAMES%"; only its first occurrence is replaced.
    script.replace(script.find("%NAMES%"), 7, names);
    auto run = sysproc::HiddenCmdContext(m_platform.runner, {}, m_timeout,
                                         sysproc::PowerShellPath(m_platform.environment),
                                         {"-NoProfile", "-NonInteractive", "-Command", script})
                   .StdoutOnly()
                   .Run();
    if (!run)
        return core::Error::Wrap("failed querying services", run.error());
    auto reported = ParseServiceQuery(run->output);
    if (!reported)
        return std::move(reported).error();

    ServiceOriginals originals;
    {
        // The lock covers only the file read, not the PowerShell run, so a slow query does not
        // hold up changes; the listing can therefore show originals saved after the query ran.
        std::lock_guard lock(m_mutex);
        auto read = ReadOriginals();
        if (!read)
            return std::move(read).error();
        originals = std::move(*read);
    }

    std::vector<models::ServiceEntry> entries;
    for (ReportedService const& service : *reported) {
        models::ServiceEntry entry;
        entry.name = service.name;
        entry.status = StatusName(service.status);
        entry.startType = StartTypeName(service.startType);
        // A service reported outside the table gets generic text and a Manual recommendation.
        if (CuratedService const* row = FindCuratedService(service.name)) {
            entry.displayName = std::string(row->displayName);
            entry.description = std::string(row->description);
            entry.category = std::string(row->category);
            entry.impact = std::string(row->impact);
            entry.recommendedState = std::string(row->recommendedState);
        } else {
            entry.displayName = service.displayName;
            entry.description = "Standard Windows background service.";
            entry.category = "General";
            entry.impact = "Low";
            entry.recommendedState = "Manual";
        }
        // Compared without regard to case, e.g. a start type "Manual" against the recommendation
        // "Manual" marks the service optimized, while Auto against Disabled does not.
        entry.isOptimized = core::winpath::EqualFold(entry.startType, entry.recommendedState);
        // Saved keys are lower case, so the reported name is lower-cased before lookup; a hit
        // offers Restore and shows the saved type.
        if (auto const saved = originals.find(core::AsciiLower(service.name)); saved != originals.end()) {
            entry.canRestore = true;
            entry.originalStartType = OriginalName(saved->second);
        }
        entries.push_back(std::move(entry));
    }
    // Services not yet at their recommended type come first; within each group names sort in byte
    // order, so upper-case names come before lower-case ones.
    std::sort(entries.begin(), entries.end(),
              [](models::ServiceEntry const& a, models::ServiceEntry const& b) {
                  if (a.isOptimized != b.isOptimized)
                      return !a.isOptimized;
                  return a.name < b.name;
              });
    return entries;
}

// m_mutex is held for the whole change, so two calls cannot both find no saved original and both
// save one.
core::Result<void> Services::SetServiceStartType(std::string const& name, std::string const& startType) {
    std::lock_guard lock(m_mutex);
    CuratedService const* row = FindCuratedService(name);
    if (row == nullptr)
        return core::Error("service is not in the supported list: " + name);
    std::string const lower = core::AsciiLower(startType);
    std::string toolValue;
    // Accepts auto, manual or disabled in any case and maps manual to sc.exe's "demand"; e.g.
    // "Manual" becomes start= demand.
    if (lower == "auto")
        toolValue = "auto";
    else if (lower == "manual")
        toolValue = "demand";
    else if (lower == "disabled")
        toolValue = "disabled";
    else
        return core::Error("invalid start type '" + startType + "', expected auto, manual, or disabled");

    // Saves the current registry start settings the first time a service is changed and keeps that
    // record on later changes, so Restore returns to the settings seen before the first recorded
    // change.
    auto remembered = [&]() -> core::Result<void> {
        auto originals = ReadOriginals();
        if (!originals)
            return std::move(originals).error();
        if (originals->contains(row->key))
            return core::Ok();
        auto original = ReadServiceOriginal(row->key);
        if (!original)
            return std::move(original).error();
        originals->emplace(std::string(row->key), *original);
        return WriteOriginals(*originals);
    }();
    // A failed save stops the change before sc.exe runs. If sc.exe then fails, the saved original
    // stays, and it still matches the unchanged service.
    if (!remembered)
        return core::Error::Wrap("cannot save original service startup type; no change made",
                                 remembered.error());

    // sc.exe takes "start=" and its value as separate arguments; the table's key is passed, not
    // the caller's spelling.
    if (auto run = RunSc({"config", std::string(row->key), "start=", toolValue}); !run)
        return core::Error("sc.exe config failed: " + run.error().Message());
    return core::Ok();
}

// Restores a saved original and clears its record only after the registry confirms the result.
core::Result<void> Services::RestoreServiceStartType(std::string const& name) {
    std::lock_guard lock(m_mutex);
    CuratedService const* row = FindCuratedService(name);
    if (row == nullptr)
        return core::Error("unsupported service: " + core::AsciiLower(name));
    auto originals = ReadOriginals();
    if (!originals)
        return std::move(originals).error();
    auto const saved = originals->find(row->key);
    if (saved == originals->end())
        return core::Error("no original startup type was saved for " + std::string(row->key));
    ServiceOriginal const original = saved->second;
    std::string toolValue;
    // Start 2 becomes delayed-auto only when a non-zero DelayedAutoStart was saved; a saved start
    // outside 2..4 is refused before anything changes.
    if (original.start == 2)
        toolValue = original.hasDelayed && original.delayed != 0 ? "delayed-auto" : "auto";
    else if (original.start == 3)
        toolValue = "demand";
    else if (original.start == 4)
        toolValue = "disabled";
    else
        return core::Error("invalid saved service startup type");

    if (auto run = RunSc({"config", std::string(row->key), "start=", toolValue}); !run)
        return core::Error("could not restore service: " + run.error().Message());

    std::string const path = ServiceKeyPath(row->key);
    auto& registry = m_platform.registry;
    // After sc.exe sets the start type, DelayedAutoStart is written back or deleted directly, so
    // the flag matches the saved one exactly, for Manual and Disabled services too; a value that
    // is already missing counts as deleted.
    if (original.hasDelayed) {
        if (auto written = registry.Set(Hive::LocalMachine, path, "DelayedAutoStart",
                                        platform::RegValue::Dword(original.delayed), kView);
            !written)
            return platform::ToError("could not restore service", written.error());
    } else if (auto deleted = registry.DeleteValue(Hive::LocalMachine, path, "DelayedAutoStart", kView);
               !deleted && !platform::IsMissing(deleted.error())) {
        return platform::ToError("could not restore service", deleted.error());
    }

    // Re-reads and compares the whole ServiceOriginal; on any mismatch the record is kept, so
    // Restore can be tried again.
    auto now = ReadServiceOriginal(row->key);
    if (!now)
        return std::move(now).error();
    if (*now != original)
        return core::Error("could not verify restored startup type");
    // The record is erased only after that check; if the write then fails, the service is restored
    // but still shows as restorable.
    originals->erase(saved);
    if (auto written = WriteOriginals(*originals); !written)
        return core::Error::Wrap("service restored but saved record could not be cleared", written.error());
    return core::Ok();
}

core::Result<void> Services::StartService(std::string const& name) {
    CuratedService const* row = FindCuratedService(name);
    if (row == nullptr)
        return core::Error("service is not in the supported list: " + name);
    auto run = RunSc({"start", std::string(row->key)});
    if (run)
        return core::Ok();
    std::string const& message = run.error().Message();
    if (ScAnswerCountsAsDone(message, true))
        return core::Ok();
    return core::Error("failed starting service '" + name + "': " + message);
}

// Mirrors StartService for stopping; an answer saying the service was not started counts as
// success.
core::Result<void> Services::StopService(std::string const& name) {
    CuratedService const* row = FindCuratedService(name);
    if (row == nullptr)
        return core::Error("service is not in the supported list: " + name);
    auto run = RunSc({"stop", std::string(row->key)});
    if (run)
        return core::Ok();
    std::string const& message = run.error().Message();
    if (ScAnswerCountsAsDone(message, false))
        return core::Ok();
    return core::Error("failed stopping service '" + name + "': " + message);
}

} // namespace startup
