#include "platform/sim/sim_platform.h"

#include "platform/sim/tools.h"

namespace platform::sim {
namespace {

IClock& ChooseClock(IClock* given, std::unique_ptr<SystemClock>& own) {
    if (given != nullptr)
        return *given;
    own = std::make_unique<SystemClock>();
    return *own;
}

} // namespace

SimPlatform::SimPlatform(std::unique_ptr<Pc> pc, IClock* clock)
    : m_pc(std::move(pc))
    , m_clock(ChooseClock(clock, m_ownClock))
    , m_files(m_pc->Files())
    , m_environment(*m_pc)
    , m_processes(*m_pc)
    , m_runner(ToolServices{*m_pc, m_clock, m_environment, m_files, m_pc->Registry(), m_processes})
    , m_recycleBin(*m_pc, m_files)
    , m_platform{m_clock,  m_environment, m_files, m_pc->Registry(), m_processes,
                 m_runner, m_crypto,      m_shell, m_recycleBin} {
    AddStandardTools(m_runner);
}

core::Result<std::unique_ptr<SimPlatform>> SimPlatform::Open(std::string const& hostFolder, IClock* clock) {
    auto pc = Pc::Open(hostFolder);
    if (!pc)
        return std::move(pc).error();
    return std::make_unique<SimPlatform>(std::move(*pc), clock);
}

} // namespace platform::sim
