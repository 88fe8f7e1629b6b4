#include "platform/sim/shell.h"

#include "core/winpath.h"

namespace platform::sim {

Result<void> SimShell::OpenDefault(std::string_view target) {
    std::string const folded = core::winpath::FoldCase(target.substr(0, target.find(':') + 1));
    bool const handled = folded == "HTTP:" || folded == "HTTPS:" || folded == "MS-SETTINGS:" ||
                         folded == "WINDOWSDEFENDER:" || folded == "MAILTO:";
    if (!handled)
        return MakeSysError(kErrorNoAssociation);
    std::lock_guard lock(m_mutex);
    m_calls.push_back(ShellCall{"open", std::string(target), {}});
    return {};
}

Result<void> SimShell::RunElevated(WinPath const& program, std::vector<std::string> const& arguments) {
    std::lock_guard lock(m_mutex);
    if (m_declineElevation)
        return MakeSysError(kErrorCancelled);
    m_calls.push_back(ShellCall{"runas", program, arguments});
    return {};
}

void SimShell::SetDeclineElevation(bool decline) {
    std::lock_guard lock(m_mutex);
    m_declineElevation = decline;
}

std::vector<ShellCall> SimShell::Calls() const {
    std::lock_guard lock(m_mutex);
    return m_calls;
}

} // namespace platform::sim
