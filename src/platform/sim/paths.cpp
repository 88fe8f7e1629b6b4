#include "platform/sim/paths.h"

#include "core/winpath.h"
#include "platform/sim/host.h"

#include <algorithm>

namespace platform::sim {
namespace {

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

bool IsDriveLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

char UpperDrive(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool StartsWithVerbatim(std::string_view path) {
    // "\\?\" and the NT form "\??\" both bypass Win32 normalisation.
    return path.size() >= 4 && path[0] == '\\' && (path[1] == '\\' || path[1] == '?') && path[2] == '?' &&
           path[3] == '\\';
}

bool StartsWithDevice(std::string_view path) {
    return path.size() >= 4 && IsSeparator(path[0]) && IsSeparator(path[1]) && path[2] == '.' &&
           IsSeparator(path[3]);
}

bool HasInvalidCharacter(std::string_view name) {
    for (char const c : name) {
        if (static_cast<unsigned char>(c) < 0x20)
            return true;
        switch (c) {
        case '<':
        case '>':
        case ':':
        case '"':
        case '|':
        case '?':
        case '*':
        case '/':
        case '\\':
            return true;
        default:
            break;
        }
    }
    return false;
}

// The Win32 normalisation after the root, which ends at `mark`: "." and ".." elements, one trailing dot
// of an element followed by a separator, and every trailing dot and space of the last element. Elements
// such as "..." are not special: they lose a dot like any other name.
void CollapsePath(std::string& path, std::size_t mark) {
    std::size_t const keep = std::max<std::size_t>(1, mark);
    std::string collapsed = path.substr(0, std::min(keep, path.size()));
    for (std::size_t i = keep; i < path.size(); ++i) {
        if (path[i] != '\\' || collapsed.back() != '\\')
            collapsed.push_back(path[i]);
    }
    path = std::move(collapsed);

    auto at = [&path](std::size_t i) {
        return i < path.size() ? path[i] : '\0';
    };
    std::size_t p = mark;
    while (p < path.size()) {
        if (path[p] == '.') {
            char const next = at(p + 1);
            if (next == '\\') { // ".\"
                path.erase(p, 2);
                continue;
            }
            if (next == '\0') { // final "."
                if (p > mark)
                    --p;
                path.erase(p);
                continue;
            }
            if (next == '.' && at(p + 2) == '\\') { // "..\"
                std::size_t const after = p + 3;
                if (p > mark) {
                    --p;
                    while (p > mark && path[p - 1] != '\\')
                        --p;
                }
                path.erase(p, after - p);
                continue;
            }
            if (next == '.' && at(p + 2) == '\0') { // final ".."
                if (p > mark) {
                    --p;
                    while (p > mark && path[p - 1] != '\\')
                        --p;
                    if (p > mark)
                        --p;
                }
                path.erase(p);
                continue;
            }
        }
        while (p < path.size() && path[p] != '\\')
            ++p;
        if (p < path.size()) {
            // One trailing dot of an element that a separator follows goes.
            if (p > mark && path[p - 1] == '.')
                path.erase(p - 1, 1);
            else
                ++p;
        }
    }
    while (p > mark && (path[p - 1] == ' ' || path[p - 1] == '.'))
        --p;
    path.erase(p);
}

// The device a final element names ("nul.txt" -> "nul"), or "" when it names none.
std::string DeviceName(std::string_view path) {
    if (path.empty() || IsSeparator(path.back()))
        return {};
    std::size_t start = path.size();
    while (start > 0 && !IsSeparator(path[start - 1]))
        --start;
    std::string_view name = path.substr(start);
    if (start == 0 && name.size() >= 2 && name[1] == ':')
        name.remove_prefix(2);
    if (!core::winpath::IsReservedName(name))
        return {};
    std::string_view stem = name.substr(0, name.find_first_of(".:"));
    while (!stem.empty() && stem.back() == ' ')
        stem.remove_suffix(1);
    return std::string(stem);
}

// Length of "\\server\share" (separators either way), 0 when the path is not in that form.
std::size_t UncPrefixLength(std::string_view path) {
    if (path.size() < 3 || !IsSeparator(path[0]) || !IsSeparator(path[1]) || IsSeparator(path[2]))
        return 0;
    std::size_t i = 2;
    while (i < path.size() && !IsSeparator(path[i]))
        ++i;
    if (i >= path.size())
        return path.size();
    ++i;
    while (i < path.size() && !IsSeparator(path[i]))
        ++i;
    return i;
}

std::vector<std::string> SplitElements(std::string_view rest) {
    std::vector<std::string> elements;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= rest.size(); ++i) {
        if (i == rest.size() || rest[i] == '\\') {
            if (i > start)
                elements.emplace_back(rest.substr(start, i - start));
            start = i + 1;
        }
    }
    return elements;
}

Result<ParsedPath> ParseVerbatim(std::string_view path) {
    std::string_view rest = path.substr(4);
    if (rest.size() >= 4 && core::winpath::EqualFold(rest.substr(0, 4), "UNC\\"))
        return MakeSysError(kErrorBadNetPath); // The sim has no network shares.
    if (rest.size() < 2 || !IsDriveLetter(rest[0]) || rest[1] != ':' || (rest.size() > 2 && rest[2] != '\\'))
        return MakeSysError(kErrorPathNotFound); // Volume GUIDs and other NT names: not simulated.
    ParsedPath parsed;
    parsed.drive = UpperDrive(rest[0]);
    parsed.verbatim = true;
    rest.remove_prefix(std::min<std::size_t>(3, rest.size()));
    std::size_t start = 0;
    for (std::size_t i = 0; i <= rest.size(); ++i) {
        if (i < rest.size() && rest[i] != '\\')
            continue;
        std::string_view const element = rest.substr(start, i - start);
        start = i + 1;
        if (element.empty()) {
            if (i == rest.size())
                break; // A trailing separator.
            return MakeSysError(kErrorInvalidName);
        }
        if (element == "." || element == ".." || HasInvalidCharacter(element))
            return MakeSysError(kErrorInvalidName);
        parsed.elements.emplace_back(element);
    }
    return parsed;
}

} // namespace

Result<WinPath> FullPathText(std::string_view path) {
    if (StartsWithVerbatim(path))
        return WinPath(path);
    std::string text(path);
    std::replace(text.begin(), text.end(), '/', '\\');
    std::size_t mark = 0;
    if (StartsWithDevice(text)) {
        mark = 4;
    } else if (std::size_t const unc = UncPrefixLength(text); unc > 0) {
        mark = std::min(unc + 1, text.size());
        if (unc == text.size())
            return WinPath(text);
    } else if (text.size() >= 3 && IsDriveLetter(text[0]) && text[1] == ':' && text[2] == '\\') {
        std::string const device = DeviceName(text);
        if (!device.empty())
            return "\\\\.\\" + device;
        mark = 3;
    } else {
        return MakeSysError(kErrorInvalidName); // Relative paths never depend on the working folder.
    }
    CollapsePath(text, mark);
    return WinPath(text);
}

Result<ParsedPath> ParsePath(std::string_view path) {
    if (StartsWithVerbatim(path))
        return ParseVerbatim(path);
    auto full = FullPathText(path);
    if (!full)
        return std::move(full).error();
    std::string_view text = *full;
    if (StartsWithDevice(text)) {
        text.remove_prefix(4);
        if (text.size() < 2 || !IsDriveLetter(text[0]) || text[1] != ':' ||
            (text.size() > 2 && text[2] != '\\'))
            return MakeSysError(kErrorInvalidParameter); // A device such as \\.\NUL is not a file.
    } else if (UncPrefixLength(text) > 0) {
        return MakeSysError(kErrorBadNetPath);
    }
    ParsedPath parsed;
    parsed.drive = UpperDrive(text[0]);
    for (std::string& element : SplitElements(text.substr(std::min<std::size_t>(3, text.size())))) {
        // A literal "." or ".." left by a name such as "..." names nothing a file system accepts.
        if (element == "." || element == ".." || HasInvalidCharacter(element))
            return MakeSysError(kErrorInvalidName);
        parsed.elements.push_back(std::move(element));
    }
    return parsed;
}

WinPath ToWinPath(ParsedPath const& parsed) {
    WinPath out;
    out.push_back(parsed.drive);
    out += ":\\";
    for (std::size_t i = 0; i < parsed.elements.size(); ++i) {
        if (i > 0)
            out.push_back('\\');
        out += parsed.elements[i];
    }
    return out;
}

} // namespace platform::sim
