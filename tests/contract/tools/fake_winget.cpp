// kelmira-fake-winget: stands in for the Windows Package Manager where Wine has none, so the browser tests
// can follow an update's output through the real runner, pipes and event stream. It knows one package,
// Notepad++.Notepad++ 8.6.9 with 8.7.1 available, and answers the five command forms in the tool's layout;
// its "update" prints the real sequence with a progress bar redrawn over about five seconds and changes
// nothing (the result reads as unverified).
#include <windows.h>

#include <shellapi.h>
#include <string>
#include <vector>

namespace {

void Print(std::string const& text) {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written,
              nullptr);
}

std::string Narrow(std::wstring const& text) {
    int const size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr,
                        nullptr);
    return out;
}

} // namespace

int main() {
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> words;
    bool hasId = false;
    for (int i = 1; arguments != nullptr && i < count; ++i) {
        std::string const word = Narrow(arguments[i]);
        hasId = hasId || word == "--id";
        if (!word.empty() && word[0] != '-')
            words.push_back(word);
    }
    if (arguments != nullptr)
        LocalFree(arguments);
    std::string const verb = words.empty() ? "" : words[0];
    std::string const sub = words.size() > 1 ? words[1] : "";
    if (verb == "pin" && sub == "list") {
        Print("There are no pins configured.\r\n");
        return 0;
    }
    if (verb == "pin") {
        Print("Found Notepad++ (64-bit x64) [Notepad++.Notepad++]\r\nPin added successfully.\r\n");
        return 0;
    }
    if (verb == "list") {
        Print("Name                   Id                  Version Available Source\r\n"
              "-----------------------------------------------------------------\r\n"
              "Notepad++ (64-bit x64) Notepad++.Notepad++ 8.6.9   8.7.1     winget\r\n");
        return 0;
    }
    if (verb == "upgrade" && !hasId) {
        Print("Name                   Id                  Version Available Source\r\n"
              "-----------------------------------------------------------------\r\n"
              "Notepad++ (64-bit x64) Notepad++.Notepad++ 8.6.9   8.7.1     winget\r\n"
              "1 upgrades available.\r\n");
        return 0;
    }
    if (verb == "upgrade") {
        Print("Found Notepad++ (64-bit x64) [Notepad++.Notepad++] Version 8.7.1\r\n"
              "This application is licensed to you by its owner.\r\n"
              "Microsoft is not responsible for, nor does it grant any licenses to, third-party packages.\r\n"
              "Downloading https://packages.example.invalid/Notepad++.Notepad++/8.7.1/setup.exe\r\n");
        for (int step = 1; step <= 8; ++step) {
            Sleep(600);
            std::string bar;
            for (int cell = 0; cell < 30; ++cell)
                bar += cell < step * 30 / 8 ? "\xE2\x96\x88" : "\xE2\x96\x92";
            Print("\r  " + bar + "  " + std::to_string(step * 6) + " MB / 48 MB");
        }
        Print("\r\nSuccessfully verified installer hash\r\nStarting package install...\r\nSuccessfully "
              "installed\r\n");
        return 0;
    }
    Print("The command line is not supported by this tool.\r\n");
    return static_cast<int>(0x8A150002);
}
