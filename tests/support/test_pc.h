// TestPc: a small simulated PC in a fresh temporary folder, removed with everything in it when the TestPc
// goes. User "Ann", not elevated, the standard layout; the executable path holds a space and an apostrophe
// on purpose. Build on it with Builder(), hand Platform() to the code under test, then check what it did:
// files through Platform().files, ToolCalls() for the tools it started, RegistryString() for values.
#pragma once

#include "platform/platform.h"
#include "platform/sim/sim_platform.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One started tool per element: its emulator key ("reg"), then its arguments.
using ToolCallList = std::vector<std::vector<std::string>>;

class TestPc {
public:
    static constexpr std::string_view kExePath = R"(C:\Program Files\Kelmira's Test Build\kelmira.exe)";

    // A PC with the defaults above; `clock` (not owned) replaces the host's clock when given.
    explicit TestPc(platform::IClock* clock = nullptr);
    TestPc(platform::sim::PcOptions options, platform::IClock* clock);
    ~TestPc();
    TestPc(TestPc const&) = delete;
    TestPc& operator=(TestPc const&) = delete;

    platform::Platform& Platform() { return m_sim->Platform(); }
    platform::sim::SimPlatform& Sim() { return *m_sim; }
    // Adds files, links, keys, processes, drives and tool modes. Status() holds the first failed step.
    platform::sim::PcBuilder& Builder() { return *m_builder; }

    // Every tool started so far, in order: {"reg", "add", ...}.
    ToolCallList ToolCalls() const;
    void ClearToolCalls();
    // The text of a REG_SZ or REG_EXPAND_SZ value at "HKCU\Software\...", nullopt when it is missing or
    // of another type.
    std::optional<std::string> RegistryString(std::string_view keyPath, std::string_view name);
    std::string ExePath() const;

    std::string const& HostFolder() const { return m_folder; }
    // The host path a Windows path names, for looking from outside the PC.
    std::string HostPath(std::string_view windowsPath);
    // The same PC opened afresh, as a second process would see it.
    std::unique_ptr<platform::sim::SimPlatform> Reopen(platform::IClock* clock = nullptr) const;

private:
    std::string m_folder;
    std::unique_ptr<platform::sim::SimPlatform> m_sim;
    std::unique_ptr<platform::sim::PcBuilder> m_builder;
};
