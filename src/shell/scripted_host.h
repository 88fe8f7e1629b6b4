// A window host for tests: records every dialog, answers file dialogs from a queue, keeps the emitted
// events and the clipboard, and counts Show and Quit. Thread-safe, as operations call it from any thread.
#pragma once

#include "app/window_host.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace shell {

struct RecordedMessage {
    app::DialogKind kind = app::DialogKind::Info;
    std::string title;
    std::string message;
};

enum class FileDialogKind {
    Open,
    Save,
};

struct RecordedFileDialog {
    FileDialogKind kind = FileDialogKind::Open;
    std::string title;
    std::string defaultName; // save dialogs only
    app::FileFilter filter;
};

struct EmittedEvent {
    std::string event;
    core::Json data;
};

class ScriptedHost : public app::WindowHost {
public:
    // The answer of the next open or save dialog: a path, "" for a cancelled dialog, or an error for a
    // dialog that could not be shown. Without a queued answer a dialog is cancelled.
    void QueueFileAnswer(core::Result<std::string> answer);
    // Makes the next clipboard writes fail with `error` (nullopt: succeed again).
    void FailClipboard(std::optional<core::Error> error);

    std::vector<RecordedMessage> Messages() const;
    std::vector<RecordedFileDialog> FileDialogs() const;
    std::vector<EmittedEvent> Events() const;
    // The last text written to the clipboard; "" when none was.
    std::string ClipboardText() const;
    int ShowCount() const;
    int QuitCount() const;
    // Waits until Show has been called `count` times in all, or `timeout` passed; true when it was. For
    // tests of work that shows the window from a background task.
    bool WaitForShowCount(int count, std::chrono::milliseconds timeout) const;

    void MessageDialog(app::DialogKind kind, std::string const& title, std::string const& message) override;
    core::Result<std::string> OpenFileDialog(std::string const& title,
                                             app::FileFilter const& filter) override;
    core::Result<std::string> SaveFileDialog(std::string const& title, std::string const& defaultName,
                                             app::FileFilter const& filter) override;
    core::Result<void> SetClipboardText(std::string const& text) override;
    void Emit(std::string_view event, core::Json const& data) override;
    void Show() override;
    void Quit() override;

private:
    core::Result<std::string> NextFileAnswer(RecordedFileDialog dialog);

    mutable std::mutex m_mutex; // guards everything below
    mutable std::condition_variable m_shown;
    std::deque<core::Result<std::string>> m_fileAnswers;
    std::optional<core::Error> m_clipboardFailure;
    std::vector<RecordedMessage> m_messages;
    std::vector<RecordedFileDialog> m_fileDialogs;
    std::vector<EmittedEvent> m_events;
    std::string m_clipboard;
    int m_showCount = 0;
    int m_quitCount = 0;
};

} // namespace shell
