// The Win32 process API: snapshots, limited-rights details, and changes that act only on the process an
// identity names (checked by creation time on the very handle that makes the change).
#pragma once

#include "platform/processes.h"

namespace platform::win32 {

// Stateless; every method may be called from any thread.
class Win32ProcessApi final : public IProcessApi {
public:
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
};

} // namespace platform::win32
