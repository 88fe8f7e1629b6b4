/*
 * Checks msiexec arguments and rewrites them so the resulting command can only remove a product.
 * RewriteMsiUninstall reads the arguments once and sorts each into one of three kinds: a property
 * assignment, the single removal or install switch, or an allowed option. Anything else returns
 * nullopt. The switch is always written out as "/x", with its product code checked by
 * IsProductCodeText, so an install request becomes a removal of the same code. IsProductCode
 * exposes the same check.
 */
#include "baseline/msi_command.h"

#include "core/text.h"

#include <algorithm>

namespace baseline {
namespace {

bool IsHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// "{12345678-1234-1234-1234-123456789ABC}" has 38 characters: braces at 0 and 37, dashes at 9, 14,
// 19 and 24, and hex digits in either case everywhere else.
bool IsProductCodeText(std::string_view text) {
    if (text.size() != 38 || text.front() != '{' || text.back() != '}')
        return false;
    for (std::size_t i = 1; i < 37; ++i) {
        bool const dash = i == 9 || i == 14 || i == 19 || i == 24;
        if (dash ? text[i] != '-' : !IsHex(text[i]))
            return false;
    }
    return true;
}

// Options that change only how quietly msiexec works, whether it may restart, and where it logs.
bool IsHarmlessMsiOption(std::string_view lower) {
    // Drops the leading '/' or '-'; the caller passes only options, which always have that first
    // character.
    std::string_view const option = lower.substr(1);
    if (option == "quiet" || option == "passive" || option == "norestart" || option == "promptrestart" ||
        option == "forcerestart" || option == "qn" || option == "qb" || option == "qr" || option == "qf" ||
        option == "q" || option == "qn+" || option == "qb+" || option == "qb-" || option == "qb!" ||
        option == "qb!-" || option == "qb-!")
        return true;
    // "/l*v", "/lv", "/log": a log file, named by the next argument.
    return option == "log" || (option.size() >= 1 && option[0] == 'l' &&
                               option.find_first_not_of("l*iwearucmopvx+!") == std::string_view::npos);
}

// Either '/' or '-' marks an option.
bool IsOption(std::string_view argument) {
    return !argument.empty() && (argument[0] == '/' || argument[0] == '-');
}

// A property assignment such as REBOOT=ReallySuppress.
bool IsProperty(std::string_view argument) {
    // The part before the first '=' must be non-empty and contain only letters, digits, '_' or
    // '.'; the value is not checked. "REBOOT=ReallySuppress" passes, while "=x" and "C:\a=b" fail.
    std::size_t const equals = argument.find('=');
    if (equals == 0 || equals == std::string_view::npos || IsOption(argument))
        return false;
    return std::all_of(argument.begin(), argument.begin() + static_cast<std::ptrdiff_t>(equals), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '.';
    });
}

} // namespace

std::optional<std::vector<std::string>> RewriteMsiUninstall(std::vector<std::string> const& arguments) {
    std::vector<std::string> out;
    bool removal = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string const& argument = arguments[i];
        std::string const lower = core::AsciiLower(argument);
        // Any other non-option argument, such as a package path, rejects the whole line.
        if (!IsOption(argument)) {
            if (!IsProperty(argument))
                return std::nullopt;
            out.push_back(argument);
            continue;
        }
        // Matches "/x", "-I" and attached forms such as "/x{...}". Longer forms like "/xyz" fall
        // through to the option check and are rejected there.
        if (lower.size() >= 2 && (lower[1] == 'x' || lower[1] == 'i') &&
            (lower.size() == 2 || lower[2] == '{')) {
            if (removal)
                return std::nullopt; // two modes: never guess which one msiexec would take
            removal = true;
            // In the separate form the code must be the next argument. It is consumed here, so the
            // loop does not read it as a property.
            if (lower.size() == 2) {
                if (i + 1 >= arguments.size() || !IsProductCodeText(arguments[i + 1]))
                    return std::nullopt;
                out.push_back("/x");
                out.push_back(arguments[++i]);
            } else {
                std::string const code = argument.substr(2);
                if (!IsProductCodeText(code))
                    return std::nullopt;
                // The attached layout is kept: "/i{...}" becomes "/x{...}".
                out.push_back("/x" + code);
            }
            continue;
        }
        if (!IsHarmlessMsiOption(lower))
            return std::nullopt;
        out.push_back(argument);
        // Only logging options, which begin with 'l', take a file. The next argument must exist
        // and must not be an option; the file name itself is not checked.
        bool const takesFile = lower.size() >= 2 && lower[1] == 'l';
        if (takesFile) {
            if (i + 1 >= arguments.size() || IsOption(arguments[i + 1]))
                return std::nullopt;
            out.push_back(arguments[++i]);
        }
    }
    // A line with only options and properties contains no removal and is rejected.
    if (!removal)
        return std::nullopt;
    return out;
}

bool IsProductCode(std::string_view text) {
    return IsProductCodeText(text);
}

} // namespace baseline
