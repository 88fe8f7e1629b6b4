// Windows command-line quoting: builds the one string CreateProcessW takes so that CommandLineToArgvW (and
// the C runtime) split it back into exactly the given arguments.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace core {

// Quotes one argument: unchanged when it has no space, tab, newline or quote and is not empty; otherwise
// wrapped in quotes with backslashes doubled before a quote and at the end.
std::string QuoteArgument(std::string_view argument);
// The program (quoted the same way) followed by each argument, separated by single spaces.
std::string BuildCommandLine(std::string_view program, std::vector<std::string> const& arguments);
// Splits a command line by the CommandLineToArgvW rules (the first element by the program-name rule).
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

} // namespace core
