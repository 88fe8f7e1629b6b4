// kelmira-echo-args: prints each argument it was given (not its own name) on a line of its own as [arg],
// in UTF-8, so runner tests see exactly how a command line was split. KEL_STDERR, when set, is written to
// standard error first; KEL_EXIT, when set, is the exit code.
#include <windows.h>

#include <cstdlib>
#include <shellapi.h>
#include <string>

namespace {

std::string ToUtf8(wchar_t const* text) {
    int const bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 1)
        return {};
    std::string out(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), bytes, nullptr, nullptr);
    out.pop_back(); // the terminating null
    return out;
}

// Raw bytes to the handle: no C runtime text mode and no console code page in between.
void WriteAll(HANDLE handle, std::string const& bytes) {
    DWORD written = 0;
    std::size_t offset = 0;
    while (offset < bytes.size() &&
           WriteFile(handle, bytes.data() + offset, static_cast<DWORD>(bytes.size() - offset), &written,
                     nullptr) &&
           written > 0)
        offset += written;
}

std::string Variable(wchar_t const* name) {
    wchar_t value[256];
    DWORD const length = GetEnvironmentVariableW(name, value, 256);
    if (length == 0 || length >= 256)
        return {};
    return ToUtf8(value);
}

} // namespace

int main() {
    std::string const error = Variable(L"KEL_STDERR");
    if (!error.empty())
        WriteAll(GetStdHandle(STD_ERROR_HANDLE), error + "\n");

    int count = 0;
    // The C runtime's argv would be in the ANSI code page; split the wide command line instead.
    LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    std::string output;
    for (int i = 1; arguments != nullptr && i < count; ++i)
        output += "[" + ToUtf8(arguments[i]) + "]\n";
    if (arguments != nullptr)
        LocalFree(arguments);
    WriteAll(GetStdHandle(STD_OUTPUT_HANDLE), output);

    std::string const exitCode = Variable(L"KEL_EXIT");
    return exitCode.empty() ? 0 : std::atoi(exitCode.c_str());
}
