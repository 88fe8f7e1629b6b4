#include "support/test_pc.h"

#include "platform/sim/host.h"

#include <stdexcept>

namespace {

platform::sim::PcOptions DefaultOptions() {
    platform::sim::PcOptions options;
    options.executablePath = std::string(TestPc::kExePath);
    return options;
}

} // namespace

TestPc::TestPc(platform::IClock* clock)
    : TestPc(DefaultOptions(), clock) {}

TestPc::TestPc(platform::sim::PcOptions options, platform::IClock* clock) {
    // A fixture that cannot make its PC has nothing to test; GoogleTest reports the exception.
    auto folder = platform::sim::MakeTempFolder("kelmira-testpc-");
    if (!folder)
        throw std::runtime_error(folder.error().Message());
    m_folder = std::move(*folder);
    auto pc = platform::sim::CreateStandardPc(m_folder, options);
    if (!pc) {
        platform::sim::RemoveHostTree(m_folder);
        throw std::runtime_error(pc.error().Message());
    }
    m_sim = std::make_unique<platform::sim::SimPlatform>(std::move(*pc), clock);
    m_builder = std::make_unique<platform::sim::PcBuilder>(m_sim->Machine());
}

TestPc::~TestPc() {
    m_builder.reset();
    m_sim.reset();
    platform::sim::RemoveHostTree(m_folder);
}

ToolCallList TestPc::ToolCalls() const {
    ToolCallList calls;
    for (platform::sim::ToolCall const& call : m_sim->Runner().Calls()) {
        std::vector<std::string> line{call.tool};
        line.insert(line.end(), call.arguments.begin(), call.arguments.end());
        calls.push_back(std::move(line));
    }
    return calls;
}

void TestPc::ClearToolCalls() {
    m_sim->Runner().ClearCalls();
}

std::optional<std::string> TestPc::RegistryString(std::string_view keyPath, std::string_view name) {
    std::size_t const slash = keyPath.find('\\');
    auto const hive = platform::ParseHive(keyPath.substr(0, slash));
    if (!hive)
        return std::nullopt;
    std::string_view const key =
        slash == std::string_view::npos ? std::string_view{} : keyPath.substr(slash + 1);
    auto value = m_sim->Registry().Query(*hive, key, name, platform::RegView::Registry64);
    if (!value)
        return std::nullopt;
    return value->AsString();
}

std::string TestPc::ExePath() const {
    return m_sim->Machine().State().executablePath;
}

std::string TestPc::HostPath(std::string_view windowsPath) {
    return m_builder->HostPath(windowsPath);
}

std::unique_ptr<platform::sim::SimPlatform> TestPc::Reopen(platform::IClock* clock) const {
    auto opened = platform::sim::SimPlatform::Open(m_folder, clock);
    if (!opened)
        throw std::runtime_error(opened.error().Message());
    return std::move(*opened);
}
