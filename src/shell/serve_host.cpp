#include "shell/serve_host.h"

#include <cstdio>

namespace shell {
namespace {

constexpr char kDialogsNeedWindow[] = "dialogs need the desktop window";
constexpr char kClipboardNeedsWindow[] = "the clipboard needs the desktop window";

char const* KindLabel(app::DialogKind kind) {
    switch (kind) {
    case app::DialogKind::Info:
        return "Info";
    case app::DialogKind::Warning:
        return "Warning";
    case app::DialogKind::Error:
        return "Error";
    }
    return "Info";
}

} // namespace

void ServeHost::MessageDialog(app::DialogKind kind, std::string const& title, std::string const& message) {
    std::fprintf(stderr, "%s: %s: %s\n", KindLabel(kind), title.c_str(), message.c_str());
    std::fflush(stderr);
}

core::Result<std::string> ServeHost::OpenFileDialog(std::string const& /*title*/,
                                                    app::FileFilter const& /*filter*/) {
    return core::Error(kDialogsNeedWindow);
}

core::Result<std::string> ServeHost::SaveFileDialog(std::string const& /*title*/,
                                                    std::string const& /*defaultName*/,
                                                    app::FileFilter const& /*filter*/) {
    return core::Error(kDialogsNeedWindow);
}

core::Result<void> ServeHost::SetClipboardText(std::string const& /*text*/) {
    return core::Error(kClipboardNeedsWindow);
}

void ServeHost::Emit(std::string_view event, core::Json const& data) {
    m_server.Emit(event, data);
}

void ServeHost::Quit() {
    if (m_closeGuard && m_closeGuard())
        return;
    m_server.Stop();
}

} // namespace shell
