/*
 * Gives a sign-in entry its publisher, description, impact and crucial flag by matching
 * lower-cased text against a fixed nine-row table, and falls back to a cautious default with
 * isCrucial false when nothing matches.
 */
#include "startup/knowledge.h"

#include "core/text.h"

#include <array>

namespace startup {
namespace {

struct KnowledgeRow {
    std::string_view key;
    std::string_view publisher;
    std::string_view impact;
    bool isCrucial;
    std::string_view description;
};

// Rows are scanned top to bottom and the first hit wins, so row order settles ties: a command
// naming both steam and discord gets the Steam row. Keys must stay lower case and free of spaces,
// since they are compared against lower-cased, space-stripped text.
constexpr std::array<KnowledgeRow, 9> kKnowledge = {{
    {"steam", "Valve Corporation", "Medium", false,
     "Steam client booter. Disabling stops Steam from auto-launching on login without affecting game "
     "libraries."},
    {"discord", "Discord Inc.", "Medium", false, "Voice and chat messaging platform auto-start."},
    {"spotify", "Spotify AB", "Medium", false, "Music streaming app auto-start."},
    {"onedrive", "Microsoft Corporation", "Medium", false,
     "Microsoft OneDrive cloud file synchronization service."},
    {"epicgameslauncher", "Epic Games, Inc.", "Medium", false,
     "Epic Games Launcher auto-start background agent."},
    {"securityhealth", "Microsoft Corporation", "Low", true,
     "Windows Security tray icon and security notification center."},
    {"nvidiashare", "NVIDIA Corporation", "Low", false,
     "GeForce Experience overlay and ShadowPlay instant replay integration."},
    {"rtkaudioservice", "Realtek Semiconductor Corp.", "Low", false,
     "Realtek HD Audio system tray helper for audio jack retasking."},
    {"vanguard", "Riot Games, Inc.", "Low", true,
     "Riot Games anti-cheat kernel driver and tray notification."},
}};

} // namespace

StartupContext GetContextForCommand(std::string_view name, std::string_view command) {
    // Spaces are dropped from the name only, so "Epic Games Launcher" becomes "epicgameslauncher"
    // and matches its row; the command keeps its spaces.
    std::string normalised;
    for (char const c : core::AsciiLower(name)) {
        if (c != ' ')
            normalised += c;
    }
    std::string const lowerCommand = core::AsciiLower(command);
    // A key matches as a substring of either text, e.g. the name "OneDrive Setup" becomes
    // "onedrivesetup" and hits the onedrive row.
    for (KnowledgeRow const& row : kKnowledge) {
        if (normalised.find(row.key) != std::string::npos || lowerCommand.find(row.key) != std::string::npos)
            return {std::string(row.publisher), std::string(row.description), std::string(row.impact),
                    row.isCrucial};
    }
    return {
        "Unknown / Unverified",
        "Application configured to launch automatically when you sign in. Treat unidentified entries with "
        "care.",
        "Unknown", false};
}

} // namespace startup
