#include "platform/sim/processes.h"

#include "platform/sim/host.h"

#include <algorithm>

namespace platform::sim {
namespace {

std::string ExeName(WinPath const& imagePath) {
    std::size_t const slash = imagePath.find_last_of('\\');
    return slash == WinPath::npos ? imagePath : imagePath.substr(slash + 1);
}

std::string OwnerOf(SimProcess const& process, PcState const& state) {
    return process.userSid.empty() ? state.userSid : process.userSid;
}

// 0 when the caller may open the process with limited rights, else the Win32 error.
std::uint32_t AccessError(SimProcess const& process, PcState const& state) {
    if (process.isProtected)
        return kErrorAccessDenied;
    if (!state.elevated && OwnerOf(process, state) != state.userSid)
        return kErrorAccessDenied;
    return 0;
}

bool IsPriorityClass(std::uint32_t value) {
    constexpr std::uint32_t kRealtime = 0x100;
    return value == kPriorityIdle || value == kPriorityBelowNormal || value == kPriorityNormal ||
           value == kPriorityAboveNormal || value == kPriorityHigh || value == kRealtime;
}

} // namespace

Result<std::vector<ProcessEntry>> SimProcessApi::Snapshot() {
    return m_pc.Read([](PcState const& state) {
        std::vector<ProcessEntry> entries;
        entries.reserve(state.processes.size());
        for (SimProcess const& process : state.processes)
            entries.push_back(ProcessEntry{process.pid, process.parentPid, ExeName(process.imagePath)});
        return entries;
    });
}

Result<ProcessDetails> SimProcessApi::Details(std::uint32_t pid) {
    return m_pc.Read([pid](PcState const& state) -> Result<ProcessDetails> {
        auto const found = std::find_if(state.processes.begin(), state.processes.end(),
                                        [pid](SimProcess const& process) { return process.pid == pid; });
        if (found == state.processes.end())
            return MakeSysError(kErrorFileNotFound);
        if (std::uint32_t const error = AccessError(*found, state); error != 0)
            return MakeSysError(error);
        ProcessDetails details;
        details.identity = ProcessIdentity{found->pid, found->creationTime};
        details.imagePath = found->imagePath;
        details.sessionId = found->sessionId;
        details.userSid = OwnerOf(*found, state);
        details.priorityClass = found->priorityClass;
        details.workingSetBytes = found->workingSetBytes;
        return details;
    });
}

Result<std::uint32_t> SimProcessApi::SessionOf(std::uint32_t pid) {
    return m_pc.Read([pid](PcState const& state) -> Result<std::uint32_t> {
        for (SimProcess const& process : state.processes) {
            if (process.pid == pid)
                return process.sessionId;
        }
        return MakeSysError(kErrorFileNotFound);
    });
}

std::uint32_t SimProcessApi::CurrentSessionId() {
    return m_pc.Read([](PcState const& state) { return state.sessionId; });
}

std::string SimProcessApi::CurrentUserSid() {
    return m_pc.UserSid();
}

bool SimProcessApi::IsElevated() {
    return m_pc.IsElevated();
}

std::uint32_t SimProcessApi::ForegroundPid() {
    return m_pc.Read([](PcState const& state) -> std::uint32_t {
        for (SimProcess const& process : state.processes) {
            if (process.foreground)
                return process.pid;
        }
        return 0;
    });
}

Result<void> SimProcessApi::Change(ProcessIdentity const& identity,
                                   std::function<Result<void>(SimProcess&)> const& change) {
    Result<void> outcome = MakeSysError(kErrorFileNotFound);
    auto saved = m_pc.Update([&](PcState& state) {
        auto const found =
            std::find_if(state.processes.begin(), state.processes.end(), [&](SimProcess const& p) {
                return p.pid == identity.pid && p.creationTime == identity.creationTime;
            });
        if (found == state.processes.end())
            return; // Gone, or the id now belongs to another process.
        if (std::uint32_t const error = AccessError(*found, state); error != 0) {
            outcome = MakeSysError(error);
            return;
        }
        outcome = change(*found);
    });
    if (!saved)
        return MakeSysError(kErrorIoDevice); // pc.json could not be written: nothing changed.
    return outcome;
}

Result<void> SimProcessApi::SetPriorityClass(ProcessIdentity const& process, std::uint32_t priorityClass) {
    if (!IsPriorityClass(priorityClass))
        return MakeSysError(kErrorInvalidParameter);
    bool const elevated = m_pc.IsElevated();
    return Change(process, [&](SimProcess& target) -> Result<void> {
        constexpr std::uint32_t kRealtime = 0x100;
        // Without the privilege to raise it that far, Windows quietly gives "high" for "realtime".
        target.priorityClass = priorityClass == kRealtime && !elevated ? kPriorityHigh : priorityClass;
        return {};
    });
}

Result<std::uint64_t> SimProcessApi::WorkingSet(ProcessIdentity const& process) {
    return m_pc.Read([&](PcState const& state) -> Result<std::uint64_t> {
        for (SimProcess const& candidate : state.processes) {
            if (candidate.pid != process.pid || candidate.creationTime != process.creationTime)
                continue;
            if (std::uint32_t const error = AccessError(candidate, state); error != 0)
                return MakeSysError(error);
            return candidate.workingSetBytes;
        }
        return MakeSysError(kErrorFileNotFound);
    });
}

Result<void> SimProcessApi::EmptyWorkingSet(ProcessIdentity const& process) {
    return Change(process, [](SimProcess& target) -> Result<void> {
        target.workingSetBytes = std::min(target.workingSetBytes, kTrimmedWorkingSetBytes);
        return {};
    });
}

Result<void> SimProcessApi::Terminate(ProcessIdentity const& process, std::uint32_t /*exitCode*/) {
    Result<void> outcome = MakeSysError(kErrorFileNotFound);
    auto saved = m_pc.Update([&](PcState& state) {
        auto const found =
            std::find_if(state.processes.begin(), state.processes.end(), [&](SimProcess const& p) {
                return p.pid == process.pid && p.creationTime == process.creationTime;
            });
        if (found == state.processes.end())
            return;
        if (std::uint32_t const error = AccessError(*found, state); error != 0) {
            outcome = MakeSysError(error);
            return;
        }
        state.processes.erase(found);
        outcome = {};
    });
    if (!saved)
        return MakeSysError(kErrorIoDevice);
    return outcome;
}

} // namespace platform::sim
