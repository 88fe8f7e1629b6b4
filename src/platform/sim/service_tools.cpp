/*
 * Emulates sc.exe (config, start, stop), schtasks.exe (a verbose CSV query and /Change enable or
 * disable) and the data side of a Get-Service script, all against the simulated PC. Services are
 * the subkeys of HKLM\SYSTEM\CurrentControlSet\Services read through IRegistry, so a start type
 * written by sc config shows in the next query. Running services and scheduled tasks live in
 * PcState and change only inside Pc::Update. Each tool honours its ToolMode: Fail gives the tool's
 * availability error, and Garbled gives localised words or output cut to half.
 */
#include "platform/sim/service_tools.h"

#include "core/winpath.h"

#include <algorithm>
#include <map>

namespace platform::sim {
namespace {

constexpr std::string_view kServicesKey = R"(SYSTEM\CurrentControlSet\Services)";
// These exit codes are the Win32 error numbers, which sc.exe also prints in its failure line.
constexpr std::int64_t kAccessDenied = 5;
constexpr std::int64_t kInvalidParameter = 87;
constexpr std::int64_t kAlreadyRunning = 1056;
constexpr std::int64_t kServiceDisabled = 1058;
constexpr std::int64_t kNoSuchService = 1060;
constexpr std::int64_t kNotStarted = 1062;
constexpr std::int64_t kRpcUnavailable = 1722;
constexpr std::int64_t kInvalidCommandLine = 1639;

// Printed for any sc config syntax error, which then exits with kInvalidCommandLine.
constexpr std::string_view kConfigUsage =
    "DESCRIPTION:\r\n"
    "        Modifies a service entry in the registry and Service Database.\r\n"
    "USAGE:\r\n"
    "        sc <server> config [service name] <option1> <option2>...\r\n"
    "\r\n"
    "OPTIONS:\r\n"
    "NOTE: The option name includes the equal sign.\r\n"
    "      A space is required between the equal sign and the value.\r\n"
    " type= <own|share|interact|kernel|filesys|rec|adapt>\r\n"
    " start= <boot|system|auto|demand|disabled|delayed-auto>\r\n"
    " error= <normal|severe|critical|ignore>\r\n"
    " binPath= <BinaryPathName>\r\n"
    " group= <LoadOrderGroup>\r\n"
    " tag= <yes|no>\r\n"
    " depend= <Dependencies(separated by / (forward slash))>\r\n"
    " obj= <AccountName|ObjectName>\r\n"
    " DisplayName= <display name>\r\n"
    " password= <password>\r\n";

// Lowers ASCII letters only; bytes outside A-Z, including UTF-8 sequences, pass through unchanged.
std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// A Win32 service of the PC: its key's real name and its settings.
struct FoundService {
    // The subkey's name in its stored case, whatever case the caller used.
    std::string name;
    // The full key path below HKLM.
    std::string key;
    std::uint32_t type = 0;
    std::uint32_t start = 3;
    std::string displayName;
};

// Names that are empty or contain a backslash are rejected, so a name cannot reach a deeper key.
// The first case-insensitive match is the only one examined. If it lacks DWORD Type and Start
// values, or its Type has neither the 0x10 nor the 0x20 bit (a Type of 1 masks to 0), the result
// is nullopt. A DisplayName that is missing or not a string falls back to the key's name.
std::optional<FoundService> FindService(IRegistry& registry, std::string_view name) {
    if (name.empty() || name.find('\\') != std::string_view::npos)
        return std::nullopt;
    auto names = registry.SubkeyNames(Hive::LocalMachine, kServicesKey, RegView::Registry64);
    if (!names)
        return std::nullopt;
    for (std::string const& candidate : *names) {
        if (!core::winpath::EqualFold(candidate, name))
            continue;
        FoundService service;
        service.name = candidate;
        service.key = std::string(kServicesKey) + "\\" + candidate;
        auto const type = registry.Query(Hive::LocalMachine, service.key, "Type", RegView::Registry64);
        auto const start = registry.Query(Hive::LocalMachine, service.key, "Start", RegView::Registry64);
        // Drivers and bare keys are not services sc.exe or Get-Service would name.
        if (!type || !type->AsDword() || (*type->AsDword() & 0x30) == 0 || !start || !start->AsDword())
            return std::nullopt;
        service.type = *type->AsDword();
        service.start = *start->AsDword();
        auto const display =
            registry.Query(Hive::LocalMachine, service.key, "DisplayName", RegView::Registry64);
        service.displayName = display && display->AsString() ? *display->AsString() : candidate;
        return service;
    }
    return std::nullopt;
}

bool IsRunning(Pc& pc, std::string_view name) {
    // runningServices holds lower-cased names, so the query is lowered before the search.
    std::string const lower = Lower(name);
    return pc.Read([&](PcState const& state) {
        return std::find(state.runningServices.begin(), state.runningServices.end(), lower) !=
               state.runningServices.end();
    });
}

// "[SC] <call> FAILED <code>:" with the system's text, as sc.exe prints a failure; a Chinese Windows
// translates the words and keeps the number.
std::int64_t ScFailure(ToolIo& io, ToolMode mode, std::string_view call, std::int64_t code) {
    // Only some codes carry a localised text; the rest keep their English words even in Garbled
    // mode, though the FAILED word is still replaced. Any other code, including one passed on from
    // a failed registry write, gets the RPC-unavailable words with its own number.
    std::string text;
    std::string localised;
    switch (code) {
    case kAccessDenied:
        text = "Access is denied.";
        localised = "\xE6\x8B\x92\xE7\xBB\x9D\xE8\xAE\xBF\xE9\x97\xAE\xE3\x80\x82";
        break;
    case kAlreadyRunning:
        text = "An instance of the service is already running.";
        localised =
            "\xE6\x9C\x8D\xE5\x8A\xA1\xE7\x9A\x84\xE5\xAE\x9E\xE4\xBE\x8B\xE5\xB7\xB2\xE5\x9C\xA8\xE8\xBF"
            "\x90\xE8\xA1\x8C\xE4\xB8\xAD\xE3\x80\x82";
        break;
    case kServiceDisabled:
        text = "The service cannot be started, either because it is disabled or because it has no enabled "
               "devices associated with it.";
        break;
    case kNoSuchService:
        text = "The specified service does not exist as an installed service.";
        localised =
            "\xE6\x8C\x87\xE5\xAE\x9A\xE7\x9A\x84\xE6\x9C\x8D\xE5\x8A\xA1\xE6\x9C\xAA\xE5\xAE\x89\xE8\xA3"
            "\x85\xE3\x80\x82";
        break;
    case kNotStarted:
        text = "The service has not been started.";
        break;
    case kInvalidParameter:
        text = "The parameter is incorrect.";
        break;
    default:
        text = "The RPC server is unavailable.";
        break;
    }
    // The caller chooses the language through mode, which lets ScTool print an English failure
    // whatever the PC's mode is.
    bool const chinese = mode == ToolMode::Garbled;
    std::string out = "[SC] " + std::string(call) + (chinese ? " \xE5\xA4\xB1\xE8\xB4\xA5 " : " FAILED ") +
                      std::to_string(code) + ":\r\n\r\n" +
                      (chinese && !localised.empty() ? localised : text) + "\r\n\r\n";
    io.Out(out);
    return code;
}

// Starting prints START_PENDING, a 0x7d0 wait hint and the pid; stopping prints STOP_PENDING and
// no pid. The TYPE line shows shared only when the 0x20 bit is set.
std::string StatusBlock(FoundService const& service, bool starting, std::uint32_t pid) {
    std::string out = "\r\nSERVICE_NAME: " + service.name + " \r\n";
    out += (service.type & 0x20) != 0 ? "        TYPE               : 20  WIN32_SHARE_PROCESS  \r\n"
                                      : "        TYPE               : 10  WIN32_OWN_PROCESS  \r\n";
    if (starting) {
        out += "        STATE              : 2  START_PENDING \r\n"
               "                                (NOT_STOPPABLE, NOT_PAUSABLE, IGNORES_SHUTDOWN)\r\n";
    } else {
        out += "        STATE              : 3  STOP_PENDING \r\n"
               "                                (STOPPABLE, NOT_PAUSABLE, ACCEPTS_SHUTDOWN)\r\n";
    }
    out += "        WIN32_EXIT_CODE    : 0  (0x0)\r\n"
           "        SERVICE_EXIT_CODE  : 0  (0x0)\r\n"
           "        CHECKPOINT         : 0x0\r\n";
    out += starting ? "        WAIT_HINT          : 0x7d0\r\n" : "        WAIT_HINT          : 0x0\r\n";
    if (starting)
        out +=
            "        PID                : " + std::to_string(pid) + "\r\n        FLAGS              : \r\n";
    return out;
}

// args holds "config", the service name, "start=" and the value. The checks run as syntax, value,
// existence, elevation, and then rejection of boot and system with kInvalidParameter.
std::int64_t ScConfig(ToolIo& io, std::vector<std::string> const& args) {
    // "start=disabled" without the space is one argument: sc.exe prints its usage.
    if (args.size() != 4 || !core::winpath::EqualFold(args[2], "start=")) {
        io.Out(kConfigUsage);
        return kInvalidCommandLine;
    }
    std::string const value = Lower(args[3]);
    if (value != "auto" && value != "demand" && value != "disabled" && value != "delayed-auto" &&
        value != "boot" && value != "system") {
        io.Out(kConfigUsage);
        return kInvalidCommandLine;
    }
    IRegistry& registry = io.Services().registry;
    auto const service = FindService(registry, args[1]);
    if (!service)
        return ScFailure(io, io.Mode(), "OpenService", kNoSuchService);
    if (!io.Services().pc.IsElevated())
        return ScFailure(io, io.Mode(), "OpenService", kAccessDenied);
    if (value == "boot" || value == "system")
        return ScFailure(io, io.Mode(), "ChangeServiceConfig", kInvalidParameter);
    // Both auto and delayed-auto store 2; demand stores 3 and disabled stores 4.
    std::uint32_t const start = value == "demand" ? 3 : value == "disabled" ? 4 : 2;
    if (auto set = registry.Set(Hive::LocalMachine, service->key, "Start", RegValue::Dword(start),
                                RegView::Registry64);
        !set)
        return ScFailure(io, io.Mode(), "ChangeServiceConfig", set.error().code);
    // sc.exe sets the delayed flag on every change of the start type: on for delayed-auto, off otherwise.
    // The service control manager keeps the value once written.
    auto const delayed =
        registry.Query(Hive::LocalMachine, service->key, "DelayedAutoStart", RegView::Registry64);
    // An existing DelayedAutoStart is reset to 0 for any other start type, but it is never created
    // except for delayed-auto; a failure of this write is ignored.
    if (value == "delayed-auto" || delayed)
        (void)registry.Set(Hive::LocalMachine, service->key, "DelayedAutoStart",
                           RegValue::Dword(value == "delayed-auto" ? 1 : 0), RegView::Registry64);
    io.Out(io.Mode() == ToolMode::Garbled ? "[SC] ChangeServiceConfig \xE6\x88\x90\xE5\x8A\x9F\r\n"
                                          : "[SC] ChangeServiceConfig SUCCESS\r\n");
    return 0;
}

// The checks run as existence, elevation, running state and then disabled. So starting a disabled
// service that is already running gives kAlreadyRunning, and a disabled service that is running
// can still be stopped.
std::int64_t ScStartStop(ToolIo& io, std::vector<std::string> const& args, bool start) {
    if (args.size() != 2) {
        io.Out(
            start
                ? "DESCRIPTION:\r\n        Starts a service running.\r\nUSAGE:\r\n        sc <server> start "
                  "[service name] <arg1> <arg2> ...\r\n"
                : "DESCRIPTION:\r\n        Sends a STOP control request to a service.\r\nUSAGE:\r\n        "
                  "sc <server> stop [service name]\r\n");
        return kInvalidCommandLine;
    }
    IRegistry& registry = io.Services().registry;
    auto const service = FindService(registry, args[1]);
    if (!service)
        return ScFailure(io, io.Mode(), "OpenService", kNoSuchService);
    if (!io.Services().pc.IsElevated())
        return ScFailure(io, io.Mode(), "OpenService", kAccessDenied);
    Pc& pc = io.Services().pc;
    bool const running = IsRunning(pc, service->name);
    if (start && running)
        return ScFailure(io, io.Mode(), "StartService", kAlreadyRunning);
    if (!start && !running)
        return ScFailure(io, io.Mode(), "ControlService", kNotStarted);
    // service->start comes from the registry, so an sc config disabled takes effect at the next
    // start.
    if (start && service->start == 4)
        return ScFailure(io, io.Mode(), "StartService", kServiceDisabled);
    std::string const lower = Lower(service->name);
    std::uint32_t pid = 0;
    // Erasing before pushing keeps each name at most once in runningServices. A start draws a pid
    // from nextPid but adds no process to the table.
    auto changed = pc.Update([&](PcState& state) {
        std::erase(state.runningServices, lower);
        if (start) {
            state.runningServices.push_back(lower);
            pid = state.nextPid;
            state.nextPid += 4;
        }
    });
    if (!changed)
        return ScFailure(io, io.Mode(), start ? "StartService" : "ControlService", kRpcUnavailable);
    std::string block = StatusBlock(*service, start, pid);
    // Garbled mode prints only the first half of the status block.
    if (io.Mode() == ToolMode::Garbled)
        block.resize(block.size() / 2);
    io.Out(block);
    return 0;
}

// The schtasks columns after TaskName, Next Run Time, Status.
constexpr std::string_view kTaskHeader =
    "\"HostName\",\"TaskName\",\"Next Run Time\",\"Status\",\"Logon Mode\",\"Last Run Time\",\"Last Result\","
    "\"Author\",\"Task To Run\",\"Start In\",\"Comment\",\"Scheduled Task State\",\"Idle Time\",\"Power "
    "Management\",\"Run As User\",\"Delete Task If Not Rescheduled\",\"Stop Task If Runs X Hours and X "
    "Mins\",\"Schedule\",\"Schedule Type\",\"Start Time\",\"Start Date\",\"End Date\",\"Days\",\"Months\","
    "\"Repeat: Every\",\"Repeat: Until: Time\",\"Repeat: Until: Duration\",\"Repeat: Stop If Still "
    "Running\"\r\n";

// Each field in quotes, a quote inside doubled: a command with a quoted program path comes out as
// """C:\...exe"" /arg".
std::string CsvRow(std::vector<std::string> const& fields) {
    // No comma goes before the first field, and each row ends with CRLF.
    std::string row;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        row += i == 0 ? "\"" : ",\"";
        for (char const c : fields[i])
            row += c == '"' ? std::string("\"\"") : std::string(1, c);
        row += "\"";
    }
    return row + "\r\n";
}

// "\Microsoft\Windows\X" gives "\Microsoft\Windows", while "\X" and a path with no backslash both
// give "\".
std::string FolderOf(std::string_view path) {
    std::size_t const slash = path.rfind('\\');
    return std::string(slash == std::string_view::npos || slash == 0 ? std::string_view("\\")
                                                                     : path.substr(0, slash));
}

std::int64_t SchtasksQuery(ToolIo& io, ToolMode mode) {
    // A single Read copies the tasks, computer name and user name, so the output reflects one
    // snapshot. The pointers below point into this local copy, not into PcState.
    auto const [tasks, host, user] = io.Services().pc.Read([](PcState const& state) {
        return std::tuple{state.tasks, state.computerName, state.userName};
    });
    // Folder by folder, the root first, then the others in name order; tasks in name order inside.
    std::map<std::string, std::vector<SimTask const*>> byFolder;
    for (SimTask const& task : tasks)
        byFolder[Lower(FolderOf(task.path))].push_back(&task);
    std::string out;
    for (auto& [folder, members] : byFolder) {
        std::sort(members.begin(), members.end(),
                  [](SimTask const* a, SimTask const* b) { return Lower(a->path) < Lower(b->path); });
        // The header is repeated before each folder's group, not printed once.
        out += kTaskHeader;
        for (SimTask const* task : members) {
            bool const microsoft = Lower(task->path).starts_with("\\microsoft\\");
            // Each trigger gets its own row, and a task without triggers gets one row with "On
            // demand only".
            std::vector<std::string> triggers = task->triggers;
            if (triggers.empty())
                triggers.push_back("On demand only");
            for (std::string const& trigger : triggers) {
                out += CsvRow({host,
                               task->path,
                               task->enabled ? "N/A" : "N/A",
                               task->status,
                               "Interactive/Background",
                               "N/A",
                               "267011",
                               task->author,
                               task->action,
                               "N/A",
                               task->comment.empty() ? "N/A" : task->comment,
                               task->enabled ? "Enabled" : "Disabled",
                               "Disabled",
                               "Stop On Battery Mode, No Start On Batteries",
                               microsoft ? "SYSTEM" : user,
                               "Disabled",
                               "72:00:00",
                               "Scheduling data is not available in this format.",
                               trigger,
                               "N/A",
                               "N/A",
                               "N/A",
                               "N/A",
                               "N/A",
                               "N/A",
                               "N/A",
                               "N/A",
                               "N/A"});
            }
        }
    }
    // When there are no tasks, the INFO line replaces the output; otherwise the output is the
    // header and rows.
    if (tasks.empty())
        out = "INFO: There are no scheduled tasks presently available at your access level.\r\n";
    // Garbled mode cuts the finished text, whether INFO or CSV, to its first half.
    if (mode == ToolMode::Garbled)
        out.resize(out.size() / 2);
    io.Out(out);
    return 0;
}

// Accepts "/" or "-" followed by the name in any case; the exact length check makes "/vv" fail for
// "v".
bool IsSwitch(std::string_view argument, std::string_view name) {
    return argument.size() == name.size() + 1 && (argument[0] == '/' || argument[0] == '-') &&
           core::winpath::EqualFold(argument.substr(1), name);
}

std::int64_t SchtasksChange(ToolIo& io, std::vector<std::string> const& args) {
    // The expected form is "/Change /TN path /ENABLE" or "/DISABLE"; ScTool's caller has already
    // matched args[0].
    if (args.size() != 4 || !IsSwitch(args[1], "TN") ||
        (!IsSwitch(args[3], "ENABLE") && !IsSwitch(args[3], "DISABLE"))) {
        io.Err("ERROR: Invalid syntax.\r\nType \"SCHTASKS /CHANGE /?\" for usage.\r\n");
        return 1;
    }
    std::string const& path = args[2];
    bool const enable = IsSwitch(args[3], "ENABLE");
    Pc& pc = io.Services().pc;
    bool const elevated = pc.IsElevated();
    enum class Outcome { Changed, Missing, Denied };
    Outcome outcome = Outcome::Missing;
    auto done = pc.Update([&](PcState& state) {
        // Only the first task whose path matches, ignoring case, is changed.
        for (SimTask& task : state.tasks) {
            if (!core::winpath::EqualFold(task.path, path))
                continue;
            if (!elevated && Lower(task.path).starts_with("\\microsoft\\")) {
                outcome = Outcome::Denied;
                return;
            }
            task.enabled = enable;
            if (!enable)
                task.status = "Disabled";
            else if (task.status == "Disabled")
                task.status = "Ready";
            outcome = Outcome::Changed;
            return;
        }
    });
    // A failed Update is reported as access denied too.
    if (!done || outcome == Outcome::Denied) {
        io.Err("ERROR: Access is denied.\r\n");
        return 1;
    }
    if (outcome == Outcome::Missing) {
        io.Err("ERROR: The system cannot find the file specified.\r\n");
        return 1;
    }
    io.Out("SUCCESS: The parameters of scheduled task \"" + path + "\" have been changed.\r\n");
    return 0;
}

} // namespace

// A Fail mode ends before the arguments are read, with an English OpenSCManager failure and
// kRpcUnavailable.
std::int64_t ScTool(ToolIo& io) {
    std::vector<std::string> const& args = io.Arguments();
    if (io.Mode() == ToolMode::Fail)
        return ScFailure(io, ToolMode::Ok, "OpenSCManager", kRpcUnavailable);
    // Without arguments the tool prints its description and exits 0.
    if (args.empty()) {
        io.Out(
            "DESCRIPTION:\r\n        SC is a command line program used for communicating with the\r\n        "
            "Service Control Manager and services.\r\n");
        return 0;
    }
    // The verbs match ignoring case; any other verb is echoed back and exits with
    // kInvalidCommandLine.
    if (core::winpath::EqualFold(args[0], "config"))
        return ScConfig(io, args);
    if (core::winpath::EqualFold(args[0], "start"))
        return ScStartStop(io, args, true);
    if (core::winpath::EqualFold(args[0], "stop"))
        return ScStartStop(io, args, false);
    io.Out("[SC] " + args[0] + " is not a recognized command.\r\n");
    return kInvalidCommandLine;
}

std::int64_t SchtasksTool(ToolIo& io) {
    std::vector<std::string> const& args = io.Arguments();
    if (io.Mode() == ToolMode::Fail) {
        io.Err("ERROR: The Task Scheduler service is not available.\r\n");
        return 1;
    }
    // Only the exact four-argument form "/query /fo CSV /v", with any switch prefix and case,
    // reaches the query; "/query" alone is an invalid argument.
    if (args.size() == 4 && IsSwitch(args[0], "query") && IsSwitch(args[1], "fo") &&
        core::winpath::EqualFold(args[2], "CSV") && IsSwitch(args[3], "v"))
        return SchtasksQuery(io, io.Mode());
    if (!args.empty() && IsSwitch(args[0], "Change"))
        return SchtasksChange(io, args);
    // Errors go to Err, so the caller sees them only when it asked for combined output.
    io.Err("ERROR: Invalid argument/option - '" + (args.empty() ? std::string() : args[0]) +
           "'.\r\nType \"SCHTASKS /?\" for usage.\r\n");
    return 1;
}

std::int64_t ServiceQueryScript(ToolIo& io, ScriptValues const& values, ToolMode mode) {
    if (mode == ToolMode::Fail) {
        std::string const message = "Get-Service : Cannot open Service Control Manager on computer '.'. This "
                                    "operation might require other privileges.";
        io.Err(PsErrorRecord(
            message, "NotSpecified: (:) [Get-Service], InvalidOperationException",
            "System.InvalidOperationException,Microsoft.PowerShell.Commands.GetServiceCommand"));
        return 1;
    }
    // NAMES holds comma-separated names; an absent value is one empty name, which finds nothing.
    auto const found = values.find("NAMES");
    std::string const names = found == values.end() ? std::string() : found->second;
    IRegistry& registry = io.Services().registry;
    std::vector<core::Json> objects;
    std::size_t at = 0;
    // The loop runs while at <= size, so "a,,b" yields "a", "" and "b", and a trailing comma
    // yields a final empty name.
    while (at <= names.size()) {
        std::size_t const comma = std::min(names.find(',', at), names.size());
        std::string_view const name = std::string_view(names).substr(at, comma - at);
        at = comma + 1;
        auto const service = FindService(registry, name);
        if (!service)
            continue; // -ErrorAction SilentlyContinue
        core::Json object = core::Json::object();
        object["Name"] = service->name;
        object["DisplayName"] = service->displayName;
        // 4 and 1 are the numeric Running and Stopped values of a service status; StartType is the
        // raw Start DWORD.
        object["Status"] = IsRunning(io.Services().pc, service->name) ? 4 : 1;
        object["StartType"] = service->start;
        objects.push_back(std::move(object));
    }
    if (objects.empty())
        return 0; // ConvertTo-Json of nothing prints nothing
    std::string const json =
        PsAsciiEscape(PsConvertToJson(PsPipeline(std::move(objects)), PsJsonLayout::Indented));
    // Garbled mode prints the first half of the JSON without the closing CRLF.
    io.Out(mode == ToolMode::Garbled ? json.substr(0, json.size() / 2) : json + "\r\n");
    return 0;
}

} // namespace platform::sim
