// kelmira-sleep: starts a copy of itself with the argument "child" (sharing its standard handles, as a
// tool's helper process would), then both wait until they are killed. Runner tests use it to show that a
// time-out or a stop request ends the whole tree, and that a child holding the output pipe cannot hang a run.
// With "--pids" each copy first prints "pid <n>" on a line, so a test can check those very processes are
// gone without counting processes that other tests started.
#include <windows.h>

#include <shellapi.h>
#include <string>
#include <string_view>

namespace {

void PrintPid() {
    std::string const line = "pid " + std::to_string(GetCurrentProcessId()) + "\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line.data(), static_cast<DWORD>(line.size()), &written,
              nullptr);
}

} // namespace

int main() {
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    bool isChild = false;
    bool printPids = false;
    for (int i = 1; arguments != nullptr && i < count; ++i) {
        std::wstring_view const argument = arguments[i];
        isChild = isChild || argument == L"child";
        printPids = printPids || argument == L"--pids";
    }
    if (arguments != nullptr)
        LocalFree(arguments);
    if (printPids)
        PrintPid();

    if (!isChild) {
        wchar_t self[MAX_PATH * 4];
        DWORD const length = GetModuleFileNameW(nullptr, self, MAX_PATH * 4);
        if (length == 0 || length >= MAX_PATH * 4)
            return 2;
        std::wstring childLine =
            L"\"" + std::wstring(self, length) + L"\" child" + (printPids ? L" --pids" : L"");
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
        startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        PROCESS_INFORMATION child{};
        // Inherits the standard handles, so the child holds the run's output pipe open as well.
        if (!CreateProcessW(self, childLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                            nullptr, &startup, &child))
            return 3;
        CloseHandle(child.hThread);
        CloseHandle(child.hProcess);
    }
    for (;;)
        Sleep(INFINITE);
}
