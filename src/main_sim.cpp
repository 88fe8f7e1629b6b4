// The Linux build's half of the program entry: the simulated PC and the GTK window.
#include "core/result.h"
#include "demo/demo.h"
#include "main_backend.h"
#include "platform/sim/builder.h"
#include "platform/sim/host.h"
#include "platform/sim/pc.h"
#include "platform/sim/sim_platform.h"
#include "shell/gtk/window.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace program {
namespace {

// $XDG_DATA_HOME/kelmira/demo-pc, else ~/.local/share/kelmira/demo-pc, as the XDG base directory rules
// place a program's data.
core::Result<std::string> DefaultPcFolder() {
    if (char const* data = std::getenv("XDG_DATA_HOME"); data != nullptr && data[0] == '/')
        return std::string(data) + "/kelmira/demo-pc";
    if (char const* home = std::getenv("HOME"); home != nullptr && home[0] == '/')
        return std::string(home) + "/.local/share/kelmira/demo-pc";
    return core::Error("no folder for the demo PC: set HOME, or give one with --pc DIR");
}

class SimBackend final : public Backend {
public:
    // `scratchFolder`, when not empty, is removed with the backend.
    explicit SimBackend(std::unique_ptr<platform::sim::SimPlatform> sim, std::string scratchFolder = {})
        : m_sim(std::move(sim))
        , m_scratchFolder(std::move(scratchFolder)) {}
    ~SimBackend() override {
        m_sim.reset();
        if (!m_scratchFolder.empty())
            platform::sim::RemoveHostTree(m_scratchFolder);
    }

    platform::Platform& Platform() override { return m_sim->Platform(); }

    core::Result<void> RunWindow(app::App& app, shell::Bridge const& bridge) override {
        platform::sim::FileStore& files = m_sim->Machine().Files();
        shell::gtk::DialogPaths paths;
        // File dialogs open in the user's profile folder of the simulated PC.
        auto profile = files.Locate(platform::sim::ProfileFolder(m_sim->Machine().State().userName));
        if (profile && profile->exists)
            paths.initialFolder = profile->hostPath;
        paths.toProgramPath = [&files](std::string const& hostPath) {
            return files.WindowsPathOf(hostPath);
        };
        return shell::gtk::RunWindow(app, bridge, std::move(paths));
    }

private:
    std::unique_ptr<platform::sim::SimPlatform> m_sim;
    std::string m_scratchFolder;
};

core::Result<std::unique_ptr<Backend>> OpenScratchBackend() {
    auto folder = platform::sim::MakeTempFolder("kelmira-list-");
    if (!folder)
        return std::move(folder).error();
    auto pc = platform::sim::CreateStandardPc(*folder, {});
    if (!pc) {
        platform::sim::RemoveHostTree(*folder);
        return std::move(pc).error();
    }
    auto sim = std::make_unique<platform::sim::SimPlatform>(std::move(*pc), nullptr);
    return std::unique_ptr<Backend>(std::make_unique<SimBackend>(std::move(sim), std::move(*folder)));
}

} // namespace

std::string_view Usage() {
    return "usage: kelmira [--serve] [--pc DIR] [--elevated] [--list-operations]";
}

bool AcceptsPcOption() {
    return true;
}

bool InitWindow(int& argc, char**& argv) {
    return shell::gtk::InitDisplay(argc, argv);
}

core::Result<std::unique_ptr<Backend>> OpenBackend(Options const& options) {
    if (options.listOperations)
        return OpenScratchBackend();
    std::string folder;
    if (options.pcFolder) {
        folder = *options.pcFolder;
    } else {
        auto found = DefaultPcFolder();
        if (!found)
            return std::move(found).error();
        folder = *found;
    }
    if (!demo::HoldsPc(folder)) {
        if (auto seeded = demo::SeedDemoPc(folder); !seeded)
            return std::move(seeded).error();
        std::fprintf(stderr, "Kelmira: created the demo PC in %s\n", folder.c_str());
    }
    auto sim = platform::sim::SimPlatform::Open(folder);
    if (!sim)
        return std::move(sim).error();
    if (options.elevated)
        (*sim)->Machine().ElevateThisProcess();
    return std::unique_ptr<Backend>(std::make_unique<SimBackend>(std::move(*sim)));
}

} // namespace program
