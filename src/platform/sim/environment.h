// IEnvironment of the simulated PC. Variables start as the PC's start-up environment (pc.json, read live,
// so a PC changed by the builder shows at once); Set changes them for this process only, as on Windows.
// Names compare ignoring case. Thread-safe.
#pragma once

#include "platform/environment.h"
#include "platform/sim/pc.h"

#include <map>
#include <mutex>
#include <optional>

namespace platform::sim {

std::string_view KnownFolderName(KnownFolder folder);

class SimEnvironment final : public IEnvironment {
public:
    explicit SimEnvironment(Pc& pc)
        : m_pc(pc) {}

    std::optional<std::string> Get(std::string_view name) override;
    Result<void> Set(std::string_view name, std::optional<std::string_view> value) override;
    Result<WinPath> KnownFolderPath(KnownFolder folder) override;
    Result<WinPath> ExecutablePath() override;
    WinPath WindowsDirectory() override;
    WinPath SystemDirectory() override;
    std::string Expand(std::string_view text) override;
    Result<std::vector<std::string>> SplitCommandLine(std::string_view commandLine) override;
    std::uint32_t CurrentPid() override;

private:
    // The variable's value, empty ones included; nullopt when it is not set.
    std::optional<std::string> Lookup(std::string_view name);

    Pc& m_pc;
    std::mutex m_mutex; // guards m_overrides
    // This process's changes by folded name: a value, or nullopt for a removed variable.
    std::map<std::string, std::optional<std::string>> m_overrides;
};

} // namespace platform::sim
