// The Windows window until an embedded web view can be built: the loopback transport, with its address
// opened in an app-mode browser window (Edge's --app, else the default browser). Dialogs are the Windows
// ones (IFileOpenDialog, IFileSaveDialog, MessageBoxW). Windows builds only.
#pragma once

#include "app/app.h"
#include "core/result.h"
#include "platform/crypto.h"
#include "shell/bridge.h"
#include "shell/stop_signal.h"

namespace shell::win32 {

// Serves the page, opens the browser window and runs until the page has been closed (its event stream
// gone for a few seconds) and the close guard agreed, App::Quit closed it, or Ctrl+C. Calls app.startup
// first, app.domReady when the page first connects, app.shutdown at the end. An error means the server
// could not start.
core::Result<void> RunBrowserWindow(app::App& app, Bridge const& bridge, platform::ICrypto& crypto,
                                    StopSignal& stopSignal);

} // namespace shell::win32
