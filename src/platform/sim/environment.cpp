#include "platform/sim/environment.h"

#include "core/quote.h"
#include "core/winpath.h"

namespace platform::sim {

std::string_view KnownFolderName(KnownFolder folder) {
    switch (folder) {
    case KnownFolder::Documents:
        return "Documents";
    case KnownFolder::Desktop:
        return "Desktop";
    case KnownFolder::Downloads:
        return "Downloads";
    case KnownFolder::SavedGames:
        return "SavedGames";
    case KnownFolder::Fonts:
        return "Fonts";
    case KnownFolder::LocalAppData:
        return "LocalAppData";
    case KnownFolder::RoamingAppData:
        return "RoamingAppData";
    case KnownFolder::ProgramData:
        return "ProgramData";
    case KnownFolder::Profile:
        return "Profile";
    }
    return "";
}

std::optional<std::string> SimEnvironment::Lookup(std::string_view name) {
    {
        std::lock_guard lock(m_mutex);
        auto const found = m_overrides.find(core::winpath::FoldCase(name));
        if (found != m_overrides.end())
            return found->second;
    }
    return m_pc.Read([&](PcState const& state) -> std::optional<std::string> {
        for (auto const& [variable, value] : state.environment) {
            if (core::winpath::EqualFold(variable, name))
                return value;
        }
        return std::nullopt;
    });
}

std::optional<std::string> SimEnvironment::Get(std::string_view name) {
    auto value = Lookup(name);
    if (!value || value->empty())
        return std::nullopt;
    return value;
}

Result<void> SimEnvironment::Set(std::string_view name, std::optional<std::string_view> value) {
    // SetEnvironmentVariableW refuses names holding '=' (only the hidden "=C:" style names start with one).
    if (name.empty() || name.find('=') != std::string_view::npos)
        return MakeSysError(kErrorInvalidParameter);
    std::lock_guard lock(m_mutex);
    m_overrides[core::winpath::FoldCase(name)] =
        value ? std::optional<std::string>(std::string(*value)) : std::nullopt;
    return {};
}

Result<WinPath> SimEnvironment::KnownFolderPath(KnownFolder folder) {
    std::string const name(KnownFolderName(folder));
    auto path = m_pc.Read([&](PcState const& state) -> std::optional<WinPath> {
        auto const found = state.knownFolders.find(name);
        if (found == state.knownFolders.end())
            return std::nullopt;
        return found->second;
    });
    if (!path)
        return MakeSysError(kErrorFileNotFound);
    return std::move(*path);
}

Result<WinPath> SimEnvironment::ExecutablePath() {
    return m_pc.Read([](PcState const& state) { return state.executablePath; });
}

WinPath SimEnvironment::WindowsDirectory() {
    return R"(C:\Windows)";
}

WinPath SimEnvironment::SystemDirectory() {
    return R"(C:\Windows\System32)";
}

std::string SimEnvironment::Expand(std::string_view text) {
    // As ExpandEnvironmentStringsW: an unknown reference stays as written, and its closing '%' may open
    // the next one ("%NOPE%PATH%" keeps "%NOPE" and expands "%PATH%").
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '%') {
            out.push_back(text[i++]);
            continue;
        }
        std::size_t const close = text.find('%', i + 1);
        if (close == std::string_view::npos) {
            out.append(text.substr(i));
            break;
        }
        std::string_view const name = text.substr(i + 1, close - i - 1);
        if (auto value = name.empty() ? std::nullopt : Lookup(name)) {
            out += *value;
            i = close + 1;
        } else {
            out.append(text.substr(i, close - i));
            i = close;
        }
    }
    return out;
}

Result<std::vector<std::string>> SimEnvironment::SplitCommandLine(std::string_view commandLine) {
    return core::SplitCommandLine(commandLine);
}

std::uint32_t SimEnvironment::CurrentPid() {
    return m_pc.Read([](PcState const& state) { return state.ownPid; });
}

} // namespace platform::sim
