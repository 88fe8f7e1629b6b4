// The host of --serve: no window, the page in any browser on this machine. Events go to the loopback
// server's streams. Dialogs cannot be shown: a message goes to standard error, where the person who
// started the server reads it, and file dialogs and the clipboard fail with a sentence the page shows
// (a silent "cancelled" would leave the user wondering why nothing happened).
#pragma once

#include "app/window_host.h"
#include "shell/loopback/server.h"

#include <functional>

namespace shell {

class ServeHost : public app::WindowHost {
public:
    // `server` must outlive the host. `closeGuard` is App::beforeClose: Quit asks it, and stops the server
    // only when it returns false.
    ServeHost(loopback::Server& server, std::function<bool()> closeGuard)
        : m_server(server)
        , m_closeGuard(std::move(closeGuard)) {}

    void MessageDialog(app::DialogKind kind, std::string const& title, std::string const& message) override;
    core::Result<std::string> OpenFileDialog(std::string const& title,
                                             app::FileFilter const& filter) override;
    core::Result<std::string> SaveFileDialog(std::string const& title, std::string const& defaultName,
                                             app::FileFilter const& filter) override;
    core::Result<void> SetClipboardText(std::string const& text) override;
    void Emit(std::string_view event, core::Json const& data) override;
    // Nothing to show: the page is in the user's browser.
    void Show() override {}
    void Quit() override;

private:
    loopback::Server& m_server;
    std::function<bool()> m_closeGuard;
};

} // namespace shell
