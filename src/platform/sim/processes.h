// IProcessApi on the simulated PC's process table (pc.json). Access follows Windows: protected processes
// refuse every open (5); other users' processes refuse unless the user is elevated; a change names the
// process by identity, and an identity whose creation time no longer matches is a process that is gone
// (2). Thread-safe.
#pragma once

#include "platform/processes.h"
#include "platform/sim/pc.h"

namespace platform::sim {

// Where EmptyWorkingSet leaves a process's working set, so tests can see the trim.
inline constexpr std::uint64_t kTrimmedWorkingSetBytes = 1024 * 1024;

class SimProcessApi final : public IProcessApi {
public:
    explicit SimProcessApi(Pc& pc)
        : m_pc(pc) {}

    Result<std::vector<ProcessEntry>> Snapshot() override;
    Result<ProcessDetails> Details(std::uint32_t pid) override;
    Result<std::uint32_t> SessionOf(std::uint32_t pid) override;
    std::uint32_t CurrentSessionId() override;
    std::string CurrentUserSid() override;
    bool IsElevated() override;
    std::uint32_t ForegroundPid() override;

    Result<void> SetPriorityClass(ProcessIdentity const& process, std::uint32_t priorityClass) override;
    Result<std::uint64_t> WorkingSet(ProcessIdentity const& process) override;
    Result<void> EmptyWorkingSet(ProcessIdentity const& process) override;
    Result<void> Terminate(ProcessIdentity const& process, std::uint32_t exitCode) override;

private:
    // Runs `change` on the identified process after the access checks, then saves the table.
    Result<void> Change(ProcessIdentity const& identity,
                        std::function<Result<void>(SimProcess&)> const& change);

    Pc& m_pc;
};

} // namespace platform::sim
