// The Linux desktop window: GTK 3 with WebKitGTK 4.1 showing the embedded front end from an app:// scheme,
// the page's calls coming in through a script message handler and answered from worker threads. Runs on
// the thread that called InitDisplay (the main thread).
#pragma once

#include "app/app.h"
#include "core/result.h"
#include "shell/bridge.h"

#include <functional>
#include <optional>
#include <string>

namespace shell::gtk {

// How file dialogs meet the simulated PC: they browse the host, and the program works on Windows paths.
struct DialogPaths {
    // The host folder a file dialog opens in; "" for GTK's default.
    std::string initialFolder;
    // The program's path for a chosen host file (canonical: links resolved); nullopt when the file lies
    // outside every drive of the PC.
    std::function<std::optional<std::string>(std::string const& hostPath)> toProgramPath;
};

// True when a display is set (DISPLAY or WAYLAND_DISPLAY) and GTK could open it. Call once, before any
// other thread exists, on the thread that will run the window.
bool InitDisplay(int& argc, char**& argv);

// Opens the window and runs it until it closes: calls app.startup before the page loads, app.domReady
// when it has loaded (the App then shows the window), app.beforeClose when the user closes it or the App
// quits, and app.shutdown once at the end. SIGINT and SIGTERM close it without asking the close guard.
// An error means the window could not be made.
core::Result<void> RunWindow(app::App& app, Bridge const& bridge, DialogPaths paths);

} // namespace shell::gtk
