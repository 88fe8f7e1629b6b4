#include "platform/sim/uninstallers.h"

#include "core/quote.h"
#include "core/text.h"
#include "core/winpath.h"

#include <array>
#include <optional>

namespace platform::sim {
namespace {

struct Place {
    Hive hive;
    std::string_view key;
};

constexpr std::array<Place, 3> kPlaces = {{
    {Hive::LocalMachine, R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall)"},
    {Hive::LocalMachine, R"(SOFTWARE\WOW6432Node\Microsoft\Windows\CurrentVersion\Uninstall)"},
    {Hive::CurrentUser, R"(Software\Microsoft\Windows\CurrentVersion\Uninstall)"},
}};

// The product code msiexec was asked to remove: "/x{code}" or "/x {code}", "/" or "-", any case.
std::optional<std::string> MsiRemoval(std::vector<std::string> const& arguments) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string const lower = core::AsciiLower(arguments[i]);
        if (lower.size() < 2 || (lower[0] != '/' && lower[0] != '-') || lower[1] != 'x')
            continue;
        if (lower.size() > 2 && lower[2] == '{')
            return arguments[i].substr(2);
        if (lower.size() == 2 && i + 1 < arguments.size())
            return arguments[i + 1];
    }
    return std::nullopt;
}

// The same file, however each path spells it.
bool SameProgram(ToolServices& services, std::string_view a, std::string_view b) {
    auto resolve = [&](std::string_view path) {
        std::string text = core::winpath::Clean(path);
        if (auto final = services.files.FinalPath(text))
            text = *final;
        if (auto longPath = services.files.LongPath(text))
            text = *longPath;
        return text;
    };
    return core::winpath::EqualFold(resolve(a), resolve(b));
}

bool StartsEntry(ToolServices& services, Hive hive, std::string const& key, WinPath const& program,
                 std::vector<std::string> const& arguments) {
    for (std::string_view const name : {"UninstallString", "QuietUninstallString"}) {
        auto value = services.registry.Query(hive, key, name, RegView::Registry64);
        auto text = value ? value->AsString() : std::nullopt;
        if (!text || text->empty())
            continue;
        std::vector<std::string> registered = core::SplitCommandLine(services.environment.Expand(*text));
        if (registered.empty())
            continue;
        std::vector<std::string> const registeredArguments(registered.begin() + 1, registered.end());
        if (registeredArguments == arguments && SameProgram(services, registered.front(), program))
            return true;
    }
    return false;
}

} // namespace

bool RunUninstaller(ToolServices& services, WinPath const& program,
                    std::vector<std::string> const& arguments) {
    SimRegistry& registry = services.pc.Registry();
    bool removed = false;
    if (SimProcessRunner::ToolKey(program) == "msiexec") {
        auto const code = MsiRemoval(arguments);
        if (!code)
            return false;
        for (Place const& place : kPlaces) {
            std::string const key = std::string(place.key) + "\\" + *code;
            if (registry.DeleteTreeUnchecked(place.hive, key))
                removed = true;
        }
        return removed;
    }
    for (Place const& place : kPlaces) {
        auto names = registry.SubkeyNames(place.hive, place.key, RegView::Registry64);
        if (!names)
            continue;
        for (std::string const& name : *names) {
            std::string const key = std::string(place.key) + "\\" + name;
            if (StartsEntry(services, place.hive, key, program, arguments) &&
                registry.DeleteTreeUnchecked(place.hive, key))
                removed = true;
        }
    }
    return removed;
}

} // namespace platform::sim
