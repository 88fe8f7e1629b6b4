// The simulated PC's tool runner: emulators chosen by base name, the exact output and exit codes of reg,
// scripted tool modes, time-outs and stop requests, and the call log tests read.
#include "support/printers.h"
#include "support/test_pc.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using platform::sim::ToolMode;

constexpr char const* kRegExe = R"(C:\Windows\System32\reg.exe)";
constexpr char const* kLayers = R"(HKCU\Software\Microsoft\Windows NT\CurrentVersion\AppCompatFlags\Layers)";

class SimRunner : public ::testing::Test {
protected:
    platform::RunResult Run(std::string program, std::vector<std::string> arguments,
                            platform::OutputMode mode = platform::OutputMode::Combined) {
        platform::Command command;
        command.program = std::move(program);
        command.arguments = std::move(arguments);
        command.outputMode = mode;
        auto run = runner.Run(command, {});
        EXPECT_TRUE(run) << run.error().text;
        return run ? *run : platform::RunResult{};
    }

    TestPc pc;
    platform::IProcessRunner& runner = pc.Platform().runner;
};

TEST_F(SimRunner, RegAddAndDeleteWriteThePcsRegistry) {
    std::string const exe = pc.ExePath();
    auto added = Run(kRegExe, {"add", kLayers, "/v", exe, "/t", "REG_SZ", "/d", "~ RUNASADMIN", "/f"});
    EXPECT_EQ(added.exitCode, 0);
    EXPECT_EQ(added.output, "The operation completed successfully.\r\n\r\n");
    EXPECT_EQ(pc.RegistryString(kLayers, exe), "~ RUNASADMIN");

    // Another spelling of the same program reaches the same emulator.
    auto deleted = Run(R"(C:\WINDOWS\system32\REG.EXE)", {"delete", kLayers, "/v", exe, "/f"});
    EXPECT_EQ(deleted.exitCode, 0);
    EXPECT_EQ(deleted.output, "The operation completed successfully.\r\n\r\n");
    EXPECT_EQ(pc.RegistryString(kLayers, exe), std::nullopt);

    auto again = Run(kRegExe, {"delete", kLayers, "/v", exe, "/f"});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_EQ(again.output, "ERROR: The system was unable to find the specified registry key or value.\r\n");
    // The error goes to standard error, which a caller reading standard output never sees.
    auto quiet = Run(kRegExe, {"delete", kLayers, "/v", exe, "/f"}, platform::OutputMode::StdoutOnly);
    EXPECT_EQ(quiet.exitCode, 1);
    EXPECT_EQ(quiet.output, "");

    EXPECT_EQ(pc.ToolCalls(),
              (ToolCallList{{"reg", "add", kLayers, "/v", exe, "/t", "REG_SZ", "/d", "~ RUNASADMIN", "/f"},
                            {"reg", "delete", kLayers, "/v", exe, "/f"},
                            {"reg", "delete", kLayers, "/v", exe, "/f"},
                            {"reg", "delete", kLayers, "/v", exe, "/f"}}));
}

TEST_F(SimRunner, RegRefusesOtherSyntaxAndMachineKeysWithoutElevation) {
    std::string const syntax = "ERROR: Invalid syntax.\r\nType \"REG /?\" for usage.\r\n";
    std::vector<std::string> const wrong[] = {
        {},
        {"add"},
        {"add", kLayers, "/v", "x", "/t", "REG_SZ", "/d", "y"},         // no /f
        {"add", kLayers, "/v", "x", "/d", "y", "/t", "REG_SZ", "/f"},   // switches out of order
        {"add", kLayers, "/v", "x", "/t", "REG_BLOB", "/d", "y", "/f"}, // unknown type
        {"add", "HKXX\\Software", "/v", "x", "/t", "REG_SZ", "/d", "y", "/f"},
        {"query", kLayers},
        {"delete", kLayers, "/v", "x", "/f", "/extra"},
    };
    for (auto const& arguments : wrong) {
        auto run = Run(kRegExe, arguments);
        EXPECT_EQ(run.exitCode, 1) << testing::PrintToString(arguments);
        EXPECT_EQ(run.output, syntax) << testing::PrintToString(arguments);
    }

    std::vector<std::string> const machine = {
        "add", R"(HKLM\SOFTWARE\Kelmira)", "/v", "x", "/t", "REG_SZ", "/d", "y", "/f"};
    auto denied = Run(kRegExe, machine);
    EXPECT_EQ(denied.exitCode, 1);
    EXPECT_EQ(denied.output, "ERROR: Access is denied.\r\n");
    pc.Builder().Elevated(true);
    EXPECT_EQ(Run(kRegExe, machine).exitCode, 0);
    EXPECT_EQ(pc.RegistryString(R"(HKLM\SOFTWARE\Kelmira)", "x"), "y");
}

TEST_F(SimRunner, ToolModesScriptFailuresHangsAndStubs) {
    std::vector<std::string> const add = {
        "add", R"(HKCU\Software\Kelmira)", "/v", "x", "/t", "REG_SZ", "/d", "y", "/f"};
    pc.Builder().Tool("reg", ToolMode::Fail);
    auto failed = Run(kRegExe, add);
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_EQ(failed.output, "ERROR: Access is denied.\r\n");
    EXPECT_EQ(pc.RegistryString(R"(HKCU\Software\Kelmira)", "x"), std::nullopt);

    pc.Builder().Tool("REG.EXE", ToolMode::Garbled);
    auto garbled = Run(kRegExe, add);
    EXPECT_EQ(garbled.exitCode, 0);
    EXPECT_EQ(garbled.output, "Der Vorgang wurde erfolgreich beendet.\r\n\r\n");

    pc.Builder().Tool("reg", ToolMode::Stub);
    auto stub = Run(kRegExe, {"nonsense"});
    EXPECT_EQ(stub.exitCode, 0);
    EXPECT_EQ(stub.output, "");

    pc.Builder().Tool("reg", ToolMode::Hang);
    platform::Command hung;
    hung.program = kRegExe;
    hung.arguments = add;
    hung.timeout = 20ms;
    auto timedOut = runner.Run(hung, {});
    ASSERT_TRUE(timedOut);
    EXPECT_TRUE(timedOut->timedOut);
    EXPECT_EQ(timedOut->exitCode, -1);

    pc.Builder().Tool("reg", ToolMode::Missing);
    auto missing = runner.Run(hung, {});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, platform::kErrorFileNotFound);

    // Modes live in the PC, so a second process started on it sees them too.
    auto other = pc.Reopen();
    EXPECT_FALSE(other->Runner().Run(hung, {}));
}

TEST_F(SimRunner, ProgramsAreFoundByAbsolutePathOnly) {
    platform::Command command;
    for (char const* program : {"reg", "reg.exe", R"(System32\reg.exe)", R"(C:\Windows\System32\nothing.exe)",
                                R"(C:\No Folder\nothing.exe)"}) {
        command.program = program;
        auto run = runner.Run(command, {});
        ASSERT_FALSE(run) << program;
        EXPECT_TRUE(platform::IsMissing(run.error())) << program << ": " << run.error().code;
    }
    // A program the sim has no emulator for runs when its file exists, and does nothing.
    pc.Builder().File(R"(C:\Program Files\Game\game.exe)", 1024);
    auto game = Run(R"(C:\Program Files\Game\GAME.exe)", {"-windowed"});
    EXPECT_EQ(game.exitCode, 0);
    command.program = kRegExe;
    command.workingDirectory = R"(C:\No Folder)";
    auto badFolder = runner.Run(command, {});
    ASSERT_FALSE(badFolder);
    EXPECT_EQ(badFolder.error().code, platform::kErrorDirectory);
}

TEST_F(SimRunner, EmulatorsSeeTheArgumentsTheWindowsCommandLineCarries) {
    std::vector<std::string> seen;
    pc.Sim().Runner().AddTool("probe", [&seen](platform::sim::ToolIo& io) -> std::int64_t {
        seen = io.Arguments();
        io.Out("first ");
        io.Err("second ");
        io.Out("third");
        return 42;
    });
    std::vector<std::string> const arguments = {"",         "two words",  R"(quote"inside)",
                                                R"(ends\)", R"(C:\a b\)", "%x%"};
    std::string streamed;
    platform::Command command;
    command.program = R"(C:\Tools\probe.EXE)";
    command.arguments = arguments;
    command.onOutput = [&](std::string_view chunk) {
        streamed += std::string(chunk) + "|";
    };
    auto run = runner.Run(command, {});
    ASSERT_TRUE(run);
    EXPECT_EQ(seen, arguments);
    EXPECT_EQ(run->exitCode, 42);
    EXPECT_EQ(run->output, "first second third");
    EXPECT_EQ(streamed, "first |second |third|");
}

TEST_F(SimRunner, StopRequestsAndTimeOutsEndAHungTool) {
    pc.Builder().File(R"(C:\Tools\kelmira-sleep.exe)", 1024);
    platform::Command command;
    command.program = R"(C:\Tools\kelmira-sleep.exe)";
    command.arguments = {"--pids"};
    command.timeout = 30ms;
    std::string pids;
    command.onOutput = [&](std::string_view chunk) {
        pids += chunk;
    };
    auto timedOut = runner.Run(command, {});
    ASSERT_TRUE(timedOut);
    EXPECT_TRUE(timedOut->timedOut);
    EXPECT_FALSE(timedOut->cancelled);
    EXPECT_EQ(timedOut->exitCode, -1);
    EXPECT_TRUE(pids.starts_with("pid ")) << pids;

    std::stop_source stop;
    command.timeout = 0ms;
    std::jthread canceller([&stop] { stop.request_stop(); });
    auto cancelled = runner.Run(command, stop.get_token());
    ASSERT_TRUE(cancelled);
    EXPECT_TRUE(cancelled->cancelled);
    EXPECT_FALSE(cancelled->timedOut);
    EXPECT_EQ(cancelled->exitCode, -1);

    // Both copies left the process table when they were killed.
    auto snapshot = pc.Platform().processes.Snapshot();
    ASSERT_TRUE(snapshot);
    for (auto const& entry : *snapshot)
        EXPECT_NE(entry.exeName, "kelmira-sleep.exe");
}

TEST_F(SimRunner, DetachedStartsJoinTheProcessTable) {
    auto pid = runner.StartDetached(R"(C:\Windows\explorer.exe)", {"/select,C:\\x"},
                                    platform::Visibility::Shown, "");
    ASSERT_TRUE(pid);
    auto details = pc.Platform().processes.Details(*pid);
    ASSERT_TRUE(details);
    EXPECT_EQ(details->imagePath, R"(C:\Windows\explorer.exe)");
    auto snapshot = pc.Platform().processes.Snapshot();
    auto const entry =
        std::find_if(snapshot->begin(), snapshot->end(), [&](auto const& e) { return e.pid == *pid; });
    ASSERT_NE(entry, snapshot->end());
    EXPECT_EQ(entry->parentPid, pc.Platform().environment.CurrentPid());
    EXPECT_EQ(pc.Sim().Runner().Calls().back(),
              (platform::sim::ToolCall{R"(C:\Windows\explorer.exe)", "explorer", {"/select,C:\\x"}, true}));
    EXPECT_FALSE(runner.StartDetached(R"(C:\Games\absent.exe)", {}, platform::Visibility::Shown, ""));
}

TEST_F(SimRunner, FindOnPathSearchesSystemFoldersAndAbsolutePathEntries) {
    EXPECT_EQ(*runner.FindOnPath("REG"), R"(C:\Windows\System32\reg.exe)");
    EXPECT_EQ(*runner.FindOnPath("explorer.exe"), R"(C:\Windows\explorer.exe)");
    pc.Builder().File(R"(C:\Users\Ann\AppData\Local\Microsoft\WindowsApps\winget.exe)", 1024);
    EXPECT_EQ(*runner.FindOnPath("winget"), R"(C:\Users\Ann\AppData\Local\Microsoft\WindowsApps\winget.exe)");

    // A relative PATH entry would depend on the working folder: it is skipped.
    pc.Builder().File(R"(C:\Relative\tool.exe)", 1);
    pc.Builder().Variable("Path", std::string_view(R"(Relative;%SystemRoot%\Extra;"C:\Quoted Dir")"));
    pc.Builder().File(R"(C:\Windows\Extra\extra.exe)", 1);
    pc.Builder().File(R"(C:\Quoted Dir\quoted.exe)", 1);
    EXPECT_EQ(runner.FindOnPath("tool").error().code, platform::kErrorFileNotFound);
    EXPECT_EQ(*runner.FindOnPath("extra"), R"(C:\Windows\Extra\extra.exe)");
    EXPECT_EQ(*runner.FindOnPath("quoted"), R"(C:\Quoted Dir\quoted.exe)");
    EXPECT_EQ(runner.FindOnPath(R"(Relative\tool.exe)").error().code, platform::kErrorFileNotFound);
}

} // namespace
