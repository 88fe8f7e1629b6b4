// What the program knows about common sign-in programs: a short publisher, description and impact text,
// and whether switching the entry off would weaken the PC (security components, anti-cheat drivers).
#pragma once

#include <string>
#include <string_view>

namespace startup {

struct StartupContext {
    std::string publisher;
    std::string description;
    std::string impact;
    bool isCrucial = false;
};

// Looks the name (spaces removed, lower case) and the command (lower case) up in the knowledge table;
// the first key found in either wins. Unknown entries get the cautious default.
StartupContext GetContextForCommand(std::string_view name, std::string_view command);

} // namespace startup
