// The contract suites' simulated-PC backend: a fresh TestPc per test, a scratch folder on its C: drive,
// junctions made by the PC builder the way an installer makes them, and the helper tools answered by the
// sim's emulators (their images exist on the PC, so the paths name real files).
#include "contract/backend.h"
#include "support/test_pc.h"

#include <string>

namespace contract {
namespace {

constexpr std::string_view kScratch = R"(C:\ContractScratch\1)";
constexpr std::string_view kToolFolder = R"(C:\Program Files\Kelmira Tests\)";

class SimBackend final : public Backend {
public:
    SimBackend() {
        m_pc.Builder().Folder(kScratch);
        for (char const* tool : {"kelmira-echo-args", "kelmira-sleep"})
            m_pc.Builder().File(TestTool(tool), 64 * 1024);
    }

    platform::Platform& Platform() override { return m_pc.Platform(); }
    std::string Scratch() override { return std::string(kScratch); }

    bool MakeFolderLink(std::string const& link, std::string const& target) override {
        platform::sim::PcBuilder builder = m_pc.Sim().Builder();
        builder.Link(link, target, platform::sim::LinkKind::Junction);
        return static_cast<bool>(builder.Status());
    }

    std::string TestTool(std::string const& name) override {
        return std::string(kToolFolder) + name + ".exe";
    }
    std::string Name() const override { return "sim"; }
    bool IsWine() const override { return false; }

private:
    TestPc m_pc;
};

} // namespace

std::unique_ptr<Backend> MakeSimBackend() {
    return std::make_unique<SimBackend>();
}

} // namespace contract
