#include "core/quote.h"

namespace core {

std::string QuoteArgument(std::string_view argument) {
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string_view::npos)
        return std::string(argument);
    // Backslashes are literal unless they precede a quote; there they must be doubled, and the quote
    // escaped. The closing quote counts as such a quote, so trailing backslashes double too.
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (char const c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            out.append(backslashes * 2 + 1, '\\');
            out.push_back('"');
        } else {
            out.append(backslashes, '\\');
            out.push_back(c);
        }
        backslashes = 0;
    }
    out.append(backslashes * 2, '\\');
    out.push_back('"');
    return out;
}

std::string BuildCommandLine(std::string_view program, std::vector<std::string> const& arguments) {
    // The program name is parsed by a simpler rule (no escapes, quotes only delimit), and it cannot hold
    // a quote on Windows, so quoting it when it has a space or tab is enough.
    std::string line;
    if (program.find_first_of(" \t") != std::string_view::npos || program.empty())
        line = "\"" + std::string(program) + "\"";
    else
        line = std::string(program);
    for (auto const& argument : arguments) {
        line.push_back(' ');
        line += QuoteArgument(argument);
    }
    return line;
}

std::vector<std::string> SplitCommandLine(std::string_view commandLine) {
    std::vector<std::string> out;
    std::size_t i = 0;
    std::size_t const n = commandLine.size();
    // The program name: up to the next space or tab, or between quotes, with no escapes.
    {
        std::string program;
        if (i < n && commandLine[i] == '"') {
            ++i;
            while (i < n && commandLine[i] != '"')
                program.push_back(commandLine[i++]);
            if (i < n)
                ++i;
        } else {
            while (i < n && commandLine[i] != ' ' && commandLine[i] != '\t')
                program.push_back(commandLine[i++]);
        }
        out.push_back(std::move(program));
    }
    for (;;) {
        while (i < n && (commandLine[i] == ' ' || commandLine[i] == '\t'))
            ++i;
        if (i >= n)
            break;
        std::string argument;
        bool inQuotes = false;
        while (i < n) {
            char const c = commandLine[i];
            if (c == '\\') {
                std::size_t backslashes = 0;
                while (i < n && commandLine[i] == '\\') {
                    ++backslashes;
                    ++i;
                }
                if (i < n && commandLine[i] == '"') {
                    argument.append(backslashes / 2, '\\');
                    if (backslashes % 2 == 1) {
                        argument.push_back('"');
                        ++i;
                    }
                } else {
                    argument.append(backslashes, '\\');
                }
                continue;
            }
            if (c == '"') {
                // Inside quotes, a doubled quote is a literal quote (the post-2008 runtime rule that
                // CommandLineToArgvW also follows).
                if (inQuotes && i + 1 < n && commandLine[i + 1] == '"') {
                    argument.push_back('"');
                    i += 2;
                    continue;
                }
                inQuotes = !inQuotes;
                ++i;
                continue;
            }
            if (!inQuotes && (c == ' ' || c == '\t'))
                break;
            argument.push_back(c);
            ++i;
        }
        out.push_back(std::move(argument));
    }
    return out;
}

} // namespace core
