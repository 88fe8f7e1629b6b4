#include "shell/win32/browser_window.h"

#include "app/window_host.h"
#include "core/utf.h"
#include "shell/loopback/server.h"

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <shellapi.h>
#include <shobjidl.h>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>

namespace shell::win32 {
namespace {

// A reload drops the page's event stream for a moment; only a page gone for longer has been closed.
constexpr std::chrono::seconds kPageGoneGrace{5};

std::wstring Wide(std::string_view utf8) {
    std::u16string const utf16 = core::Utf8ToUtf16(utf8);
    return std::wstring(utf16.begin(), utf16.end());
}

std::string Narrow(std::wstring_view wide) {
    return core::Utf16ToUtf8(std::u16string(wide.begin(), wide.end()));
}

// The system's text for an error number or HRESULT, without the trailing ".\r\n"; the number in hex when
// Windows has no text for it.
std::string ErrorText(DWORD code) {
    wchar_t* buffer = nullptr;
    DWORD const length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = length != 0 && buffer != nullptr ? std::wstring(buffer, length) : std::wstring();
    LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L'.'))
        text.pop_back();
    if (text.empty()) {
        char number[16];
        std::snprintf(number, sizeof(number), "0x%08lx", static_cast<unsigned long>(code));
        return number;
    }
    return Narrow(text);
}

// Runs `work` on a thread of its own that joins a single-threaded COM apartment, as the shell's dialogs
// require; the calling worker thread's COM state is left alone.
template <typename F>
auto OnStaThread(F&& work) -> decltype(work()) {
    std::optional<decltype(work())> result;
    std::thread([&] {
        HRESULT const init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
        result.emplace(work());
        // S_FALSE also counts: the apartment was already there, and the call still needs its partner.
        if (init == S_OK || init == S_FALSE)
            CoUninitialize();
    }).join();
    return std::move(*result);
}

// Shows the shell's open or save dialog. "" when the user cancelled.
// See https://learn.microsoft.com/windows/win32/api/shobjidl_core/nn-shobjidl_core-ifiledialog
core::Result<std::string> ShowFileDialog(bool saving, std::string const& title,
                                         std::string const& defaultName, app::FileFilter const& filter) {
    IFileDialog* dialog = nullptr;
    HRESULT result =
        CoCreateInstance(saving ? CLSID_FileSaveDialog : CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                         IID_IFileDialog, reinterpret_cast<void**>(&dialog));
    if (result != S_OK || dialog == nullptr)
        return core::Error("show the file dialog: " + ErrorText(static_cast<DWORD>(result)));

    std::wstring const wideTitle = Wide(title);
    std::wstring const filterName = Wide(filter.name.empty() ? filter.pattern : filter.name);
    std::wstring const filterPattern = Wide(filter.pattern);
    COMDLG_FILTERSPEC specs[2] = {{filterName.c_str(), filterPattern.c_str()}, {L"All files", L"*.*"}};
    bool const hasFilter = !filter.pattern.empty();
    dialog->SetTitle(wideTitle.c_str());
    dialog->SetFileTypes(hasFilter ? 2 : 1, hasFilter ? specs : specs + 1);
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    options |= FOS_FORCEFILESYSTEM | (saving ? FOS_OVERWRITEPROMPT : FOS_FILEMUSTEXIST | FOS_PATHMUSTEXIST);
    dialog->SetOptions(options);
    if (saving && !defaultName.empty())
        dialog->SetFileName(Wide(defaultName).c_str());
    // "*.csv" gives the save dialog its default extension, so "report" is saved as "report.csv".
    if (saving && filter.pattern.rfind("*.", 0) == 0 && filter.pattern.find(';') == std::string::npos)
        dialog->SetDefaultExtension(Wide(filter.pattern.substr(2)).c_str());

    result = dialog->Show(nullptr);
    if (result == HRESULT_FROM_WIN32(ERROR_CANCELLED)) {
        dialog->Release();
        return std::string();
    }
    if (result != S_OK) {
        dialog->Release();
        return core::Error("show the file dialog: " + ErrorText(static_cast<DWORD>(result)));
    }
    IShellItem* item = nullptr;
    result = dialog->GetResult(&item);
    dialog->Release();
    if (result != S_OK || item == nullptr)
        return core::Error("read the chosen file: " + ErrorText(static_cast<DWORD>(result)));
    wchar_t* path = nullptr;
    result = item->GetDisplayName(SIGDN_FILESYSPATH, &path);
    item->Release();
    if (result != S_OK || path == nullptr)
        return core::Error("read the chosen file: " + ErrorText(static_cast<DWORD>(result)));
    std::string chosen = Narrow(path);
    CoTaskMemFree(path);
    return chosen;
}

// See https://learn.microsoft.com/windows/win32/dataxchg/using-the-clipboard
core::Result<void> WriteClipboard(std::string const& text) {
    // SetClipboardData fails when the clipboard was opened without an owner window, so a message-only
    // window owns it for this call. The text stays on the clipboard after the window is gone.
    HWND owner = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
    if (owner == nullptr)
        return core::Error("open the clipboard: " + ErrorText(GetLastError()));
    // Another program may hold the clipboard for a moment; it never holds it for long.
    bool opened = false;
    for (int attempt = 0; attempt < 10 && !opened; ++attempt) {
        opened = OpenClipboard(owner) != FALSE;
        if (!opened)
            Sleep(20);
    }
    if (!opened) {
        std::string const why = ErrorText(GetLastError());
        DestroyWindow(owner);
        return core::Error("open the clipboard: " + why);
    }
    EmptyClipboard();
    std::wstring const wide = Wide(text);
    std::size_t const bytes = (wide.size() + 1) * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
    void* target = memory != nullptr ? GlobalLock(memory) : nullptr;
    if (target == nullptr) {
        if (memory != nullptr)
            GlobalFree(memory);
        CloseClipboard();
        DestroyWindow(owner);
        return core::Error("copy to the clipboard: not enough memory");
    }
    std::memcpy(target, wide.c_str(), bytes);
    GlobalUnlock(memory);
    // On success the clipboard owns the memory.
    bool const set = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
    std::string const why = set ? std::string() : ErrorText(GetLastError());
    if (!set)
        GlobalFree(memory);
    CloseClipboard();
    DestroyWindow(owner);
    if (!set)
        return core::Error("copy to the clipboard: " + why);
    return core::Ok();
}

bool FileExists(std::wstring const& path) {
    DWORD const attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Edge, as registered under App Paths (the key Windows' own "Run" uses), else its usual folders.
// See https://learn.microsoft.com/windows/win32/shell/app-registration
std::wstring FindEdge() {
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        wchar_t path[MAX_PATH * 2] = {};
        DWORD bytes = sizeof(path);
        LSTATUS const status =
            RegGetValueW(root, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\msedge.exe",
                         nullptr, RRF_RT_REG_SZ, nullptr, path, &bytes);
        if (status == ERROR_SUCCESS && FileExists(path))
            return path;
    }
    for (wchar_t const* variable : {L"ProgramFiles(x86)", L"ProgramFiles", L"LOCALAPPDATA"}) {
        wchar_t folder[MAX_PATH] = {};
        DWORD const length = GetEnvironmentVariableW(variable, folder, MAX_PATH);
        if (length == 0 || length >= MAX_PATH)
            continue;
        std::wstring const candidate = std::wstring(folder) + L"\\Microsoft\\Edge\\Application\\msedge.exe";
        if (FileExists(candidate))
            return candidate;
    }
    return std::wstring();
}

// Opens the page in an app-mode Edge window, else in the default browser. False when neither started.
bool OpenBrowser(std::string const& address) {
    std::wstring const url = Wide(address);
    std::wstring const edge = FindEdge();
    if (!edge.empty()) {
        // The address holds no space or quote, so it needs no quoting of its own.
        std::wstring commandLine = L"\"" + edge + L"\" --app=" + url + L" --window-size=1320,860";
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION process{};
        if (CreateProcessW(edge.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                           &startup, &process) != FALSE) {
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
            return true;
        }
    }
    // ShellExecuteW returns a value above 32 on success.
    auto const opened = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    return opened > 32;
}

// Opens the page with a fresh launch code; when no browser starts, prints the address for the user.
void OpenPage(loopback::Server& server) {
    auto address = server.LaunchAddress();
    if (!address) {
        std::fprintf(stderr, "kelmira: %s\n", address.error().Message().c_str());
        return;
    }
    if (!OpenBrowser(*address)) {
        std::printf("Open %s in a web browser.\n", address->c_str());
        std::fflush(stdout);
    }
}

class BrowserHost final : public app::WindowHost {
public:
    BrowserHost(app::App& app, loopback::Server& server)
        : m_app(app)
        , m_server(server) {}

    ~BrowserHost() override { StopWatching(); }

    void MessageDialog(app::DialogKind kind, std::string const& title, std::string const& message) override {
        UINT const icon = kind == app::DialogKind::Error     ? MB_ICONERROR
                          : kind == app::DialogKind::Warning ? MB_ICONWARNING
                                                             : MB_ICONINFORMATION;
        std::lock_guard dialogLock(m_dialogMutex);
        // No window of ours to own the box: topmost and foreground keep it from hiding behind the browser.
        MessageBoxW(nullptr, Wide(message).c_str(), Wide(title).c_str(),
                    MB_OK | icon | MB_TOPMOST | MB_SETFOREGROUND | MB_TASKMODAL);
    }

    core::Result<std::string> OpenFileDialog(std::string const& title,
                                             app::FileFilter const& filter) override {
        std::lock_guard dialogLock(m_dialogMutex);
        return OnStaThread([&] { return ShowFileDialog(false, title, "", filter); });
    }

    core::Result<std::string> SaveFileDialog(std::string const& title, std::string const& defaultName,
                                             app::FileFilter const& filter) override {
        std::lock_guard dialogLock(m_dialogMutex);
        return OnStaThread([&] { return ShowFileDialog(true, title, defaultName, filter); });
    }

    core::Result<void> SetClipboardText(std::string const& text) override { return WriteClipboard(text); }

    void Emit(std::string_view event, core::Json const& data) override { m_server.Emit(event, data); }

    // The browser window is the user's; it is already showing the page.
    void Show() override {}

    void Quit() override {
        if (!m_app.beforeClose())
            m_server.Stop();
    }

    // Called on a server thread whenever the number of event streams changes.
    void OnSubscribers(std::size_t count) {
        bool firstPage = false;
        {
            std::lock_guard lock(m_mutex);
            m_subscribers = count;
            if (count > 0 && !m_seenPage) {
                m_seenPage = true;
                firstPage = !m_domReadyCalled;
                m_domReadyCalled = true;
            }
        }
        m_changed.notify_all();
        if (firstPage)
            m_app.domReady();
    }

    void StartWatching() {
        m_watcher = std::jthread([this](std::stop_token stop) { Watch(stop); });
    }

    void StopWatching() {
        if (m_watcher.joinable()) {
            m_watcher.request_stop();
            m_watcher.join();
        }
    }

private:
    // The browser window closing is seen only as the page's event stream ending. Once it has been gone for
    // the grace period, the close guard decides: close, or open the page again. A page that was loaded
    // meanwhile but never subscribed is a reload: its launch code was spent, so it gets a new window.
    void Watch(std::stop_token stop) {
        std::unique_lock lock(m_mutex);
        while (!stop.stop_requested()) {
            if (!m_changed.wait(lock, stop, [&] { return m_seenPage && m_subscribers == 0; }))
                return;
            std::uint64_t const loadsBefore = m_server.PageLoads();
            if (m_changed.wait_for(lock, stop, kPageGoneGrace, [&] { return m_subscribers > 0; }))
                continue;
            if (stop.stop_requested())
                return;
            m_seenPage = false;
            lock.unlock();
            bool const reloaded = m_server.PageLoads() != loadsBefore;
            if (!reloaded && !m_app.beforeClose()) {
                m_server.Stop();
                return;
            }
            OpenPage(m_server);
            lock.lock();
        }
    }

    app::App& m_app;
    loopback::Server& m_server;
    std::mutex m_dialogMutex; // one dialog at a time, as each is modal

    std::mutex m_mutex; // guards the three below
    std::condition_variable_any m_changed;
    std::size_t m_subscribers = 0;
    bool m_seenPage = false;
    bool m_domReadyCalled = false;
    std::jthread m_watcher;
};

} // namespace

core::Result<void> RunBrowserWindow(app::App& app, Bridge const& bridge, platform::ICrypto& crypto,
                                    StopSignal& stopSignal) {
    auto started = loopback::Server::Start(bridge, crypto);
    if (!started)
        return std::move(started).error();
    loopback::Server& server = **started;
    BrowserHost host(app, server);
    server.OnSubscribersChanged([&host](std::size_t count) { host.OnSubscribers(count); });
    stopSignal.OnStop([&server] { server.Stop(); });

    app.startup(host);
    host.StartWatching();
    OpenPage(server);
    server.Wait();
    host.StopWatching();
    stopSignal.OnStop({});
    app.shutdown();
    return core::Ok();
}

} // namespace shell::win32
