// The simulated PC's shell: opening addresses and elevated starts are recorded for tests, never performed.
// Thread-safe.
#pragma once

#include "platform/shell.h"

#include <mutex>
#include <string>
#include <vector>

namespace platform::sim {

struct ShellCall {
    std::string verb; // "open" or "runas"
    std::string target;
    std::vector<std::string> arguments;

    friend bool operator==(ShellCall const&, ShellCall const&) = default;
};

class SimShell : public IShell {
public:
    // Web addresses and the settings schemes have handlers, as on a fresh Windows; other schemes give 31.
    Result<void> OpenDefault(std::string_view target) override;
    // Declined when the test asked for it (1223); otherwise recorded.
    Result<void> RunElevated(WinPath const& program, std::vector<std::string> const& arguments) override;

    // The user answers "No" at the consent prompt from now on.
    void SetDeclineElevation(bool decline);
    std::vector<ShellCall> Calls() const;

private:
    mutable std::mutex m_mutex; // guards the members below
    std::vector<ShellCall> m_calls;
    bool m_declineElevation = false;
};

} // namespace platform::sim
