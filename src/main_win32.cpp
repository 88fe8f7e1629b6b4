// The Windows build's half of the program entry: this PC, and the page in a browser window.
#include "main_backend.h"
#include "platform/win32/win32_platform.h"
#include "shell/stop_signal.h"
#include "shell/win32/browser_window.h"

namespace program {
namespace {

class Win32Backend final : public Backend {
public:
    platform::Platform& Platform() override { return m_platform.Platform(); }

    core::Result<void> RunWindow(app::App& app, shell::Bridge const& bridge) override {
        // Ctrl+C in the console the program was started from ends the window cleanly too.
        shell::StopSignal stopSignal;
        return shell::win32::RunBrowserWindow(app, bridge, m_platform.Platform().crypto, stopSignal);
    }

private:
    platform::win32::Win32Platform m_platform;
};

} // namespace

std::string_view Usage() {
    return "usage: kelmira [--serve] [--list-operations]";
}

bool AcceptsPcOption() {
    return false;
}

bool InitWindow(int& /*argc*/, char**& /*argv*/) {
    return true;
}

core::Result<std::unique_ptr<Backend>> OpenBackend(Options const& /*options*/) {
    return std::unique_ptr<Backend>(std::make_unique<Win32Backend>());
}

} // namespace program
