// The built-in cleanup rules and the exclude-pattern test. Rules are rebuilt from the environment on every
// request; nothing of them is stored.
#pragma once

#include "models/cleanup.h"
#include "platform/environment.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cleaner {

// The folders the rules are built from, each with its fallback for an empty variable.
struct PathRoots {
    std::string localAppData;
    std::string roamingAppData;
    std::string temp;
    std::string windows;
};
PathRoots ResolveRoots(platform::IEnvironment& environment);

// The 13 built-in rules, in their fixed order.
std::vector<models::CleanRule> GetStandardCleanRules(platform::IEnvironment& environment);

// True when the file or folder name matches one of the patterns, ignoring case: as a whole-name pattern
// (`*`, `?`, `[...]`; a malformed pattern matches nothing), or, for a pattern that begins and ends with
// `*`, when the text between the stars occurs anywhere in the name.
bool IsFileExcluded(std::string_view name, std::vector<std::string> const& patterns);

// A whole-name match of a file-name pattern: `*` any run of characters other than a path separator, `?`
// one such character, `[...]` a class (with ranges and a leading `^` or `!` for negation). nullopt when
// the pattern is malformed.
std::optional<bool> MatchPattern(std::string_view pattern, std::string_view name);

} // namespace cleaner
