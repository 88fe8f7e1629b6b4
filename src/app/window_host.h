// What the back end may ask of the window it is shown in: dialogs, the clipboard, the one event channel to
// the page, showing and quitting. GTK on Linux, Win32 on Windows, a scripted host in tests.
#pragma once

#include "core/json.h"
#include "core/result.h"

#include <string>
#include <string_view>

namespace app {

enum class DialogKind {
    Info,
    Warning,
    Error,
};

// One file-type filter of an open or save dialog, such as {"CSV files", "*.csv"}.
struct FileFilter {
    std::string name;
    std::string pattern;
};

// Every method may be called from any thread; implementations hop to their UI thread as they need.
class WindowHost {
public:
    virtual ~WindowHost() = default;

    // Shows a modal message and returns when the user dismissed it.
    virtual void MessageDialog(DialogKind kind, std::string const& title, std::string const& message) = 0;
    // The chosen file's full path; "" when the user cancelled (not an error). An error means the dialog
    // could not be shown.
    virtual core::Result<std::string> OpenFileDialog(std::string const& title, FileFilter const& filter) = 0;
    virtual core::Result<std::string> SaveFileDialog(std::string const& title, std::string const& defaultName,
                                                     FileFilter const& filter) = 0;
    virtual core::Result<void> SetClipboardText(std::string const& text) = 0;
    // Sends {event, data} to the page. Never blocks on the page.
    virtual void Emit(std::string_view event, core::Json const& data) = 0;
    virtual void Show() = 0;
    // Asks the window to close; the close guard (App::beforeClose) may refuse.
    virtual void Quit() = 0;
};

} // namespace app
