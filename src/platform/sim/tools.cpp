#include "platform/sim/tools.h"

#include "core/winpath.h"
#include "platform/sim/host.h"
#include "platform/sim/powershell.h"
#include "platform/sim/service_tools.h"
#include "platform/sim/winget.h"

#include <algorithm>
#include <charconv>

namespace platform::sim {
namespace {

constexpr std::string_view kRegSuccess = "The operation completed successfully.\r\n\r\n";
// What a German Windows prints: output a parser must not take for the English text.
constexpr std::string_view kRegSuccessGerman = "Der Vorgang wurde erfolgreich beendet.\r\n\r\n";
constexpr std::string_view kRegNotFound =
    "ERROR: The system was unable to find the specified registry key or value.\r\n";
constexpr std::string_view kRegSyntax = "ERROR: Invalid syntax.\r\nType \"REG /?\" for usage.\r\n";
constexpr std::string_view kRegAccessDenied = "ERROR: Access is denied.\r\n";

// reg takes its switches with '/' or '-', in any case.
bool IsSwitch(std::string_view argument, std::string_view name) {
    return argument.size() == name.size() + 1 && (argument[0] == '/' || argument[0] == '-') &&
           core::winpath::EqualFold(argument.substr(1), name);
}

struct RegKeyPath {
    Hive hive = Hive::CurrentUser;
    std::string path;
};

std::optional<RegKeyPath> ParseKey(std::string_view text) {
    std::size_t const slash = text.find('\\');
    auto const hive = ParseHive(text.substr(0, slash));
    if (!hive)
        return std::nullopt;
    RegKeyPath key;
    key.hive = *hive;
    if (slash != std::string_view::npos)
        key.path = std::string(text.substr(slash + 1));
    return key;
}

struct RegRequest {
    bool add = false;
    RegKeyPath key;
    std::string valueName;
    RegValue value;
};

// The switches after the key, in the order the program writes them: /v <name> (or /ve), then for add
// /t <type> /d <data>, then /f.
std::optional<RegRequest> ParseRegArguments(std::vector<std::string> const& args) {
    if (args.size() < 2)
        return std::nullopt;
    RegRequest request;
    if (core::winpath::EqualFold(args[0], "add"))
        request.add = true;
    else if (!core::winpath::EqualFold(args[0], "delete"))
        return std::nullopt;
    auto key = ParseKey(args[1]);
    if (!key)
        return std::nullopt;
    request.key = std::move(*key);
    std::size_t i = 2;
    if (i < args.size() && IsSwitch(args[i], "ve")) {
        ++i;
    } else if (i + 1 < args.size() && IsSwitch(args[i], "v")) {
        request.valueName = args[i + 1];
        i += 2;
    } else {
        return std::nullopt;
    }
    if (request.add) {
        if (i + 3 >= args.size() || !IsSwitch(args[i], "t") || !IsSwitch(args[i + 2], "d"))
            return std::nullopt;
        std::string const& type = args[i + 1];
        std::string const& data = args[i + 3];
        i += 4;
        if (core::winpath::EqualFold(type, "REG_SZ")) {
            request.value = RegValue::String(data);
        } else if (core::winpath::EqualFold(type, "REG_EXPAND_SZ")) {
            request.value = RegValue::ExpandString(data);
        } else if (core::winpath::EqualFold(type, "REG_DWORD")) {
            std::uint32_t number = 0;
            bool const hex = data.starts_with("0x") || data.starts_with("0X");
            char const* first = data.data() + (hex ? 2 : 0);
            auto const [end, error] =
                std::from_chars(first, data.data() + data.size(), number, hex ? 16 : 10);
            if (error != std::errc() || end != data.data() + data.size() || first == end)
                return std::nullopt;
            request.value = RegValue::Dword(number);
        } else {
            return std::nullopt;
        }
    }
    // Without /f reg asks before it overwrites or deletes; the program always passes it.
    if (i + 1 != args.size() || !IsSwitch(args[i], "f"))
        return std::nullopt;
    return request;
}

} // namespace

std::int64_t RegTool(ToolIo& io) {
    auto const request = ParseRegArguments(io.Arguments());
    if (!request) {
        io.Err(kRegSyntax);
        return 1;
    }
    if (io.Mode() == ToolMode::Fail) {
        io.Err(kRegAccessDenied);
        return 1;
    }
    IRegistry& registry = io.Services().registry;
    Result<void> done = request->add ? registry.Set(request->key.hive, request->key.path, request->valueName,
                                                    request->value, RegView::Registry64)
                                     : registry.DeleteValue(request->key.hive, request->key.path,
                                                            request->valueName, RegView::Registry64);
    if (!done) {
        if (IsMissing(done.error()))
            io.Err(kRegNotFound);
        else if (done.error().code == kErrorAccessDenied)
            io.Err(kRegAccessDenied);
        else
            io.Err("ERROR: " + done.error().text + ".\r\n");
        return 1;
    }
    io.Out(io.Mode() == ToolMode::Garbled ? kRegSuccessGerman : kRegSuccess);
    return 0;
}

std::int64_t EchoArgsTool(ToolIo& io) {
    IEnvironment& environment = io.Services().environment;
    if (auto const error = environment.Get("KEL_STDERR"))
        io.Err(*error + "\n");
    if (io.Mode() == ToolMode::Fail) {
        io.Err("kelmira-echo-args: failing as told\n");
        return 1;
    }
    for (std::string const& argument : io.Arguments()) {
        std::string line = "[" + argument + "]\n";
        if (io.Mode() == ToolMode::Garbled)
            line.resize(line.size() / 2);
        io.Out(line);
    }
    std::int64_t exitCode = 0;
    if (auto const text = environment.Get("KEL_EXIT")) {
        auto const [end, error] = std::from_chars(text->data(), text->data() + text->size(), exitCode);
        if (error != std::errc() || end != text->data() + text->size())
            exitCode = 0; // atoi's answer for text that is not a number
    }
    return exitCode;
}

std::int64_t SleepTool(ToolIo& io) {
    Pc& pc = io.Services().pc;
    std::uint64_t const created = FileTimeFromUnixNanos(io.Services().clock.NowUnixNanos());
    std::uint32_t self = 0;
    std::uint32_t child = 0;
    auto added = pc.Update([&](PcState& state) {
        self = state.nextPid;
        child = state.nextPid + 4;
        state.nextPid += 8;
        for (auto [pid, parent] : {std::pair{self, state.ownPid}, std::pair{child, self}}) {
            SimProcess process;
            process.pid = pid;
            process.parentPid = parent;
            process.imagePath = io.Program();
            process.sessionId = state.sessionId;
            process.creationTime = created;
            process.workingSetBytes = 2 * 1024 * 1024;
            state.processes.push_back(std::move(process));
        }
    });
    if (!added)
        return 1;
    bool const printPids =
        std::find(io.Arguments().begin(), io.Arguments().end(), "--pids") != io.Arguments().end();
    if (printPids)
        io.Out("pid " + std::to_string(self) + "\npid " + std::to_string(child) + "\n");
    io.WaitUntilStopped();
    // Killed with its whole tree both leave the table; killed alone, its child lives on.
    bool const tree = io.Scope() == StopScope::ProcessTree;
    (void)pc.Update([&](PcState& state) {
        std::erase_if(state.processes, [&](SimProcess const& process) {
            return process.pid == self || (tree && process.pid == child);
        });
    });
    return 0;
}

void AddStandardTools(SimProcessRunner& runner) {
    runner.AddTool("reg", RegTool);
    runner.AddTool("powershell", PowerShellTool);
    runner.AddTool("sc", ScTool);
    runner.AddTool("schtasks", SchtasksTool);
    runner.AddTool("winget", WingetTool);
    runner.AddTool("kelmira-echo-args", EchoArgsTool);
    runner.AddTool("kelmira-sleep", SleepTool);
}

} // namespace platform::sim
