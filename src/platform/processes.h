// Process snapshots and the few changes the program makes to other processes. Every change takes a
// ProcessIdentity and is checked on the opened process, so a reused process id is never acted on.
#pragma once

#include "platform/types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Priority classes by their Windows numbers.
inline constexpr std::uint32_t kPriorityIdle = 0x40;
inline constexpr std::uint32_t kPriorityBelowNormal = 0x4000;
inline constexpr std::uint32_t kPriorityNormal = 0x20;
inline constexpr std::uint32_t kPriorityAboveNormal = 0x8000;
inline constexpr std::uint32_t kPriorityHigh = 0x80;
inline constexpr std::uint32_t kStillActive = 259;

struct ProcessEntry {
    std::uint32_t pid = 0;
    std::uint32_t parentPid = 0;
    std::string exeName; // the image's file name, as the snapshot reports it
};

// A process as it was when listed: its id and its creation time (FILETIME, 100 ns since 1601).
struct ProcessIdentity {
    std::uint32_t pid = 0;
    std::uint64_t creationTime = 0;

    friend bool operator==(ProcessIdentity const&, ProcessIdentity const&) = default;
};

// What a limited-rights open tells about one process.
struct ProcessDetails {
    ProcessIdentity identity;
    WinPath imagePath;
    std::uint32_t sessionId = 0;
    std::string userSid; // "S-1-5-21-..."; empty when the token could not be read
    std::uint32_t priorityClass = 0;
    std::uint64_t workingSetBytes = 0;
};

// Every method may be called from any thread. A process that is gone (not in the snapshot, cannot be
// opened because it exited, or whose creation time no longer matches the identity) is missing: 2.
class IProcessApi {
public:
    virtual ~IProcessApi() = default;

    virtual Result<std::vector<ProcessEntry>> Snapshot() = 0;
    // Opens with limited rights and reads what it can. Other users' or protected processes: 5.
    virtual Result<ProcessDetails> Details(std::uint32_t pid) = 0;
    virtual Result<std::uint32_t> SessionOf(std::uint32_t pid) = 0;
    virtual std::uint32_t CurrentSessionId() = 0;
    virtual std::string CurrentUserSid() = 0;
    virtual bool IsElevated() = 0;
    virtual std::uint32_t ForegroundPid() = 0;

    virtual Result<void> SetPriorityClass(ProcessIdentity const& process, std::uint32_t priorityClass) = 0;
    virtual Result<std::uint64_t> WorkingSet(ProcessIdentity const& process) = 0;
    virtual Result<void> EmptyWorkingSet(ProcessIdentity const& process) = 0;
    virtual Result<void> Terminate(ProcessIdentity const& process, std::uint32_t exitCode) = 0;
};

} // namespace platform
