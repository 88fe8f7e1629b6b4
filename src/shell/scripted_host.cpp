#include "shell/scripted_host.h"

#include <utility>

namespace shell {

void ScriptedHost::QueueFileAnswer(core::Result<std::string> answer) {
    std::lock_guard lock(m_mutex);
    m_fileAnswers.push_back(std::move(answer));
}

void ScriptedHost::FailClipboard(std::optional<core::Error> error) {
    std::lock_guard lock(m_mutex);
    m_clipboardFailure = std::move(error);
}

std::vector<RecordedMessage> ScriptedHost::Messages() const {
    std::lock_guard lock(m_mutex);
    return m_messages;
}

std::vector<RecordedFileDialog> ScriptedHost::FileDialogs() const {
    std::lock_guard lock(m_mutex);
    return m_fileDialogs;
}

std::vector<EmittedEvent> ScriptedHost::Events() const {
    std::lock_guard lock(m_mutex);
    return m_events;
}

std::string ScriptedHost::ClipboardText() const {
    std::lock_guard lock(m_mutex);
    return m_clipboard;
}

int ScriptedHost::ShowCount() const {
    std::lock_guard lock(m_mutex);
    return m_showCount;
}

int ScriptedHost::QuitCount() const {
    std::lock_guard lock(m_mutex);
    return m_quitCount;
}

bool ScriptedHost::WaitForShowCount(int count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_mutex);
    return m_shown.wait_for(lock, timeout, [&] { return m_showCount >= count; });
}

void ScriptedHost::MessageDialog(app::DialogKind kind, std::string const& title, std::string const& message) {
    std::lock_guard lock(m_mutex);
    m_messages.push_back(RecordedMessage{kind, title, message});
}

core::Result<std::string> ScriptedHost::NextFileAnswer(RecordedFileDialog dialog) {
    std::lock_guard lock(m_mutex);
    m_fileDialogs.push_back(std::move(dialog));
    if (m_fileAnswers.empty())
        return std::string();
    core::Result<std::string> answer = std::move(m_fileAnswers.front());
    m_fileAnswers.pop_front();
    return answer;
}

core::Result<std::string> ScriptedHost::OpenFileDialog(std::string const& title,
                                                       app::FileFilter const& filter) {
    return NextFileAnswer(RecordedFileDialog{FileDialogKind::Open, title, "", filter});
}

core::Result<std::string> ScriptedHost::SaveFileDialog(std::string const& title,
                                                       std::string const& defaultName,
                                                       app::FileFilter const& filter) {
    return NextFileAnswer(RecordedFileDialog{FileDialogKind::Save, title, defaultName, filter});
}

core::Result<void> ScriptedHost::SetClipboardText(std::string const& text) {
    std::lock_guard lock(m_mutex);
    if (m_clipboardFailure)
        return *m_clipboardFailure;
    m_clipboard = text;
    return core::Ok();
}

void ScriptedHost::Emit(std::string_view event, core::Json const& data) {
    std::lock_guard lock(m_mutex);
    m_events.push_back(EmittedEvent{std::string(event), data});
}

void ScriptedHost::Show() {
    {
        std::lock_guard lock(m_mutex);
        ++m_showCount;
    }
    m_shown.notify_all();
}

void ScriptedHost::Quit() {
    std::lock_guard lock(m_mutex);
    ++m_quitCount;
}

} // namespace shell
