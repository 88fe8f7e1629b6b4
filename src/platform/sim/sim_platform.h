// One instance of every platform interface over one simulated PC, bundled as platform::Platform: what
// the Linux build hands to App, and what tests get from TestPc.
#pragma once

#include "core/result.h"
#include "platform/platform.h"
#include "platform/sim/builder.h"
#include "platform/sim/clock.h"
#include "platform/sim/crypto.h"
#include "platform/sim/environment.h"
#include "platform/sim/file_system.h"
#include "platform/sim/pc.h"
#include "platform/sim/processes.h"
#include "platform/sim/recycle_bin.h"
#include "platform/sim/runner.h"
#include "platform/sim/shell.h"

#include <memory>
#include <string>

namespace platform::sim {

class SimPlatform {
public:
    // Uses `clock` when given (not owned; it must outlive this object), else the host's clock. The
    // standard tool emulators are registered.
    explicit SimPlatform(std::unique_ptr<Pc> pc, IClock* clock = nullptr);
    // Opens the PC in a host folder.
    static core::Result<std::unique_ptr<SimPlatform>> Open(std::string const& hostFolder,
                                                           IClock* clock = nullptr);

    SimPlatform(SimPlatform const&) = delete;
    SimPlatform& operator=(SimPlatform const&) = delete;

    platform::Platform& Platform() { return m_platform; }

    Pc& Machine() { return *m_pc; }
    PcBuilder Builder() { return PcBuilder(*m_pc); }
    IClock& Clock() { return m_clock; }
    SimFileSystem& Files() { return m_files; }
    SimRegistry& Registry() { return m_pc->Registry(); }
    SimEnvironment& Environment() { return m_environment; }
    SimProcessApi& Processes() { return m_processes; }
    SimProcessRunner& Runner() { return m_runner; }
    OpenSslCrypto& Crypto() { return m_crypto; }
    SimShell& Shell() { return m_shell; }
    SimRecycleBin& RecycleBin() { return m_recycleBin; }

private:
    std::unique_ptr<Pc> m_pc;
    std::unique_ptr<SystemClock> m_ownClock;
    IClock& m_clock;
    SimFileSystem m_files;
    SimEnvironment m_environment;
    SimProcessApi m_processes;
    OpenSslCrypto m_crypto;
    SimProcessRunner m_runner;
    SimShell m_shell;
    SimRecycleBin m_recycleBin;
    platform::Platform m_platform;
};

} // namespace platform::sim
