// One simulated Windows PC, kept in a host folder:
//   drives/C/        the C: drive
//   registry/        HKCU.json, HKLM.json, HKU.json (SimRegistry)
//   pc.json          user, elevation, process table, start-up environment, known folders, further drive
//                    letters (mapped to any host folder), scripted tool modes
// Each change is written at once, in one step, so a second process that opens the same folder sees the PC
// as it was when it opened it. Thread-safe: every method may be called from any thread.
#pragma once

#include "core/result.h"
#include "platform/sim/file_store.h"
#include "platform/sim/pc_state.h"
#include "platform/sim/registry.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace platform::sim {

struct PcOptions {
    std::string userName = "Ann";
    std::string computerName = "KELMIRA-PC";
    WinPath executablePath = R"(C:\Program Files\Kelmira\kelmira.exe)";
    bool elevated = false;
};

class Pc {
public:
    // Makes a new PC in `hostFolder` (created when missing; it must not hold a PC yet) with the user's
    // state, environment and known folders, and empty drives and registry. PcBuilder::StandardLayout
    // fills in the folders and keys every Windows PC has; CreateStandardPc does both.
    static core::Result<std::unique_ptr<Pc>> Create(std::string const& hostFolder, PcOptions const& options);
    // Opens a PC made earlier, by this process or another.
    static core::Result<std::unique_ptr<Pc>> Open(std::string const& hostFolder);

    Pc(Pc const&) = delete;
    Pc& operator=(Pc const&) = delete;

    std::string const& HostFolder() const { return m_folder; }
    FileStore& Files() { return m_files; }
    SimRegistry& Registry() { return m_registry; }

    // A copy of the state.
    PcState State() const;
    // Reads the state under the lock; `read` must not call back into this Pc.
    template <typename F>
    auto Read(F&& read) const {
        std::lock_guard lock(m_mutex);
        return read(static_cast<PcState const&>(m_state));
    }
    // Changes the state and writes pc.json; on a failed write the state stays as it was. `change` must not
    // call back into this Pc.
    core::Result<void> Update(std::function<void(PcState&)> const& change);

    // The saved state's elevation, or this process's own (see ElevateThisProcess).
    bool IsElevated() const;
    // This program was started elevated, as when the user accepts the elevation prompt: on Windows that
    // belongs to the process, not the PC, so it is kept in memory and never written to pc.json.
    void ElevateThisProcess();
    std::string UserSid() const;

private:
    Pc(std::string folder, PcState state);
    core::Result<void> Save(PcState const& state);
    void ApplyDrives(PcState const& state);

    std::string m_folder;
    mutable std::mutex m_mutex; // guards m_state and pc.json
    PcState m_state;
    bool m_processElevated = false; // guarded by m_mutex
    FileStore m_files;
    SimRegistry m_registry;
};

// The profile folder of a user ("C:\Users\Ann").
WinPath ProfileFolder(std::string_view userName);

} // namespace platform::sim
