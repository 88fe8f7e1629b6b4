#include "core/winpath.h"

#include <cctype>
#include <cstdint>
#include <vector>

namespace core::winpath {
namespace {

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Length of the volume part of `path` (see VolumeName).
std::size_t VolumeLength(std::string_view path) {
    if (path.size() >= 2 && path[1] == ':' && IsLetter(path[0]))
        return 2;
    if (path.size() < 2 || !IsSeparator(path[0]) || !IsSeparator(path[1]))
        return 0;
    // Ends the element that starts at `from`; returns the index of the separator after it (or the end).
    auto elementEnd = [&](std::size_t from) {
        std::size_t i = from;
        while (i < path.size() && !IsSeparator(path[i]))
            ++i;
        return i;
    };
    // Device paths: \\?\C:\..., \\.\C:\..., \\?\UNC\server\share\...
    if (path.size() >= 4 && (path[2] == '?' || path[2] == '.') && IsSeparator(path[3])) {
        std::size_t const first = elementEnd(4);
        std::string_view const element = path.substr(4, first - 4);
        if (element.size() == 3 && (element[0] == 'U' || element[0] == 'u') &&
            (element[1] == 'N' || element[1] == 'n') && (element[2] == 'C' || element[2] == 'c') &&
            first < path.size()) {
            std::size_t const server = elementEnd(first + 1);
            if (server >= path.size())
                return server;
            return elementEnd(server + 1);
        }
        return first;
    }
    // UNC: \\server\share; both parts must be present.
    std::size_t const server = elementEnd(2);
    if (server == 2 || server >= path.size())
        return 0;
    std::size_t const share = elementEnd(server + 1);
    if (share == server + 1)
        return 0;
    return share;
}

std::string WithBackslashes(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c == '/')
            c = '\\';
    }
    return out;
}

std::vector<std::string_view> SplitElements(std::string_view rest) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= rest.size(); ++i) {
        if (i == rest.size() || IsSeparator(rest[i])) {
            if (i > start)
                out.push_back(rest.substr(start, i - start));
            start = i + 1;
        }
    }
    return out;
}

// Decodes one UTF-8 code point; returns 0xFFFFFFFF and consumes one byte for ill-formed input.
std::uint32_t Decode(std::string_view text, std::size_t& i) {
    auto const b = [&](std::size_t at) {
        return static_cast<std::uint8_t>(text[at]);
    };
    std::uint8_t const lead = b(i);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    if (lead >= 0xC2 && lead <= 0xDF && i + 1 < text.size() && (b(i + 1) & 0xC0) == 0x80) {
        std::uint32_t const cp = ((lead & 0x1Fu) << 6) | (b(i + 1) & 0x3Fu);
        i += 2;
        return cp;
    }
    ++i;
    return 0xFFFFFFFF;
}

// The simple upper-case mapping for the two-byte range that Windows file names use most: Latin-1,
// Greek and Cyrillic. Other letters compare as they are.
std::uint32_t Upper(std::uint32_t cp) {
    if (cp >= 'a' && cp <= 'z')
        return cp - 0x20;
    if (cp < 0x80)
        return cp;
    if ((cp >= 0xE0 && cp <= 0xFE && cp != 0xF7))
        return cp - 0x20;
    if (cp == 0xFF)
        return 0x178;
    if (cp >= 0x100 && cp <= 0x17F && cp != 0x130 && cp != 0x131 && cp != 0x138 && cp != 0x149 &&
        cp != 0x17F) {
        // Latin Extended-A pairs upper/lower as even/odd, with two runs offset by one.
        bool const oddRun = (cp >= 0x139 && cp <= 0x148) || (cp >= 0x179 && cp <= 0x17E);
        if (oddRun)
            return (cp % 2 == 0) ? cp - 1 : cp;
        return (cp % 2 == 1) ? cp - 1 : cp;
    }
    if (cp >= 0x3B1 && cp <= 0x3C9 && cp != 0x3C2)
        return cp - 0x20;
    if (cp >= 0x430 && cp <= 0x44F)
        return cp - 0x20;
    if (cp >= 0x450 && cp <= 0x45F)
        return cp - 0x50;
    return cp;
}

void AppendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

} // namespace

std::string_view VolumeName(std::string_view path) {
    return path.substr(0, VolumeLength(path));
}

bool IsAbs(std::string_view path) {
    std::size_t const volume = VolumeLength(path);
    if (volume == 0)
        return false;
    if (volume > 2)
        return true; // UNC and device paths are always absolute.
    return path.size() > 2 && IsSeparator(path[2]);
}

namespace {

// What Clean would give back unchanged: a rooted path with backslashes only, no empty, "." or ".."
// element and no trailing separator (but the root's). Most paths a walk builds are already so.
bool IsCleanForm(std::string_view path, std::size_t volumeLength) {
    std::string_view const rest = path.substr(volumeLength);
    if (rest.empty() || rest[0] != '\\' || path.find('/') != std::string_view::npos)
        return false;
    std::size_t start = 1;
    for (std::size_t i = 1; i <= rest.size(); ++i) {
        if (i < rest.size() && rest[i] != '\\')
            continue;
        std::string_view const element = rest.substr(start, i - start);
        if (element == "." || element == ".." || (element.empty() && !(start == 1 && i == rest.size())))
            return false;
        start = i + 1;
    }
    return true;
}

} // namespace

std::string Clean(std::string_view path) {
    std::size_t const volumeLength = VolumeLength(path);
    if (IsCleanForm(path, volumeLength))
        return std::string(path);
    std::string const volume = WithBackslashes(path.substr(0, volumeLength));
    std::string_view const rest = path.substr(volumeLength);
    if (rest.empty()) {
        if (volumeLength > 2)
            return volume + "\\";
        return volume + ".";
    }
    bool const rooted = IsSeparator(rest[0]) || volumeLength > 2;
    std::vector<std::string_view> kept;
    for (std::string_view const element : SplitElements(rest)) {
        if (element == ".")
            continue;
        if (element == "..") {
            if (!kept.empty() && kept.back() != "..")
                kept.pop_back();
            else if (!rooted)
                kept.push_back(element);
            continue;
        }
        kept.push_back(element);
    }
    std::string out = volume;
    if (rooted)
        out.push_back('\\');
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (i > 0)
            out.push_back('\\');
        out += kept[i];
    }
    if (out.empty())
        return ".";
    if (out == volume)
        out += ".";
    return out;
}

std::string Join(std::string_view first, std::string_view second) {
    if (first.empty() && second.empty())
        return {};
    if (first.empty())
        return Clean(second);
    if (second.empty())
        return Clean(first);
    std::string joined(first);
    // "C:" + "x" stays drive-relative, as Windows reads it.
    bool const bareDrive = VolumeLength(first) == 2 && first.size() == 2;
    if (!IsSeparator(joined.back()) && !bareDrive)
        joined.push_back('\\');
    joined += second;
    if (IsCleanForm(joined, VolumeLength(joined)))
        return joined;
    return Clean(joined);
}

std::string Parent(std::string_view path) {
    std::size_t const volumeLength = VolumeLength(path);
    std::size_t i = path.size();
    while (i > volumeLength && !IsSeparator(path[i - 1]))
        --i;
    std::string_view const dir = path.substr(volumeLength, i - volumeLength);
    std::string cleaned = Clean(dir);
    if (cleaned == "." && volumeLength > 2)
        cleaned = "\\"; // A UNC or device volume is always rooted.
    return WithBackslashes(path.substr(0, volumeLength)) +
           (cleaned == "." && volumeLength == 2 ? "." : cleaned);
}

std::string Base(std::string_view path) {
    if (path.empty())
        return ".";
    while (!path.empty() && IsSeparator(path.back()))
        path.remove_suffix(1);
    path = path.substr(VolumeLength(path));
    std::size_t i = path.size();
    while (i > 0 && !IsSeparator(path[i - 1]))
        --i;
    path = path.substr(i);
    if (path.empty())
        return "\\";
    return std::string(path);
}

std::string Ext(std::string_view path) {
    for (std::size_t i = path.size(); i > 0; --i) {
        char const c = path[i - 1];
        if (IsSeparator(c))
            break;
        if (c == '.')
            return std::string(path.substr(i - 1));
    }
    return {};
}

std::optional<std::string> Rel(std::string_view base, std::string_view target) {
    std::string const cleanBase = Clean(base);
    std::string const cleanTarget = Clean(target);
    std::size_t const baseVolume = VolumeLength(cleanBase);
    std::size_t const targetVolume = VolumeLength(cleanTarget);
    if (!EqualFold(cleanBase.substr(0, baseVolume), cleanTarget.substr(0, targetVolume)))
        return std::nullopt;
    std::string_view const baseRest = std::string_view(cleanBase).substr(baseVolume);
    std::string_view const targetRest = std::string_view(cleanTarget).substr(targetVolume);
    bool const baseRooted = !baseRest.empty() && baseRest[0] == '\\';
    bool const targetRooted = !targetRest.empty() && targetRest[0] == '\\';
    if (baseRooted != targetRooted)
        return std::nullopt;
    auto const baseParts = SplitElements(baseRest == "." ? std::string_view{} : baseRest);
    auto const targetParts = SplitElements(targetRest == "." ? std::string_view{} : targetRest);
    std::size_t common = 0;
    while (common < baseParts.size() && common < targetParts.size() &&
           EqualFold(baseParts[common], targetParts[common]))
        ++common;
    for (std::size_t i = common; i < baseParts.size(); ++i) {
        if (baseParts[i] == "..")
            return std::nullopt; // Cannot climb out of an unknown relative base.
    }
    std::string out;
    for (std::size_t i = common; i < baseParts.size(); ++i)
        out += out.empty() ? ".." : "\\..";
    for (std::size_t i = common; i < targetParts.size(); ++i) {
        if (!out.empty())
            out.push_back('\\');
        out += targetParts[i];
    }
    if (out.empty())
        return std::string(".");
    return out;
}

std::string FoldCase(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        std::size_t const start = i;
        std::uint32_t const cp = Decode(text, i);
        if (cp == 0xFFFFFFFF || cp > 0x7FF) {
            // Outside the mapped range, or not two-byte UTF-8: keep the bytes as they are.
            out.append(text.substr(start, i - start));
            continue;
        }
        AppendUtf8(out, Upper(cp));
    }
    return out;
}

bool EqualFold(std::string_view a, std::string_view b) {
    return CompareFold(a, b) == 0;
}

int CompareFold(std::string_view a, std::string_view b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        // Fast path for ASCII, by far the most common case in file names.
        auto const ca = static_cast<unsigned char>(a[i]);
        auto const cb = static_cast<unsigned char>(b[j]);
        if (ca == cb && ca < 0x80) {
            // The same ASCII byte is the same letter: names sorted side by side share long prefixes.
            ++i;
            ++j;
            continue;
        }
        std::uint32_t ua = 0;
        std::uint32_t ub = 0;
        if (ca < 0x80 && cb < 0x80) {
            ua = Upper(ca);
            ub = Upper(cb);
            ++i;
            ++j;
        } else {
            ua = Decode(a, i);
            ub = Decode(b, j);
            ua = ua == 0xFFFFFFFF ? 0x110000 + ca : Upper(ua);
            ub = ub == 0xFFFFFFFF ? 0x110000 + cb : Upper(ub);
        }
        if (ua != ub)
            return ua < ub ? -1 : 1;
    }
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

bool IsInside(std::string_view path, std::string_view base) {
    std::string const cleanPath = Clean(path);
    std::string const cleanBase = Clean(base);
    if (cleanPath.size() < cleanBase.size())
        return false;
    if (!EqualFold(std::string_view(cleanPath).substr(0, cleanBase.size()), cleanBase))
        return false;
    if (cleanPath.size() == cleanBase.size())
        return true;
    // On an element boundary: "C:\Temp2" is not inside "C:\Temp", while everything is inside "C:\".
    return cleanBase.back() == '\\' || cleanPath[cleanBase.size()] == '\\';
}

bool Overlaps(std::string_view a, std::string_view b) {
    return IsInside(a, b) || IsInside(b, a);
}

bool IsReservedName(std::string_view name) {
    std::string_view stem = name.substr(0, name.find('.'));
    while (!stem.empty() && stem.back() == ' ')
        stem.remove_suffix(1);
    std::string const upper = FoldCase(stem);
    if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL")
        return true;
    if (upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")))
        return upper[3] >= '1' && upper[3] <= '9';
    return false;
}

bool IsUnsafeName(std::string_view name) {
    if (name.empty() || name == "." || name == "..")
        return true;
    if (name.back() == '.' || name.back() == ' ')
        return true;
    for (char const c : name) {
        if (static_cast<unsigned char>(c) < 0x20)
            return true;
        switch (c) {
        case '<':
        case '>':
        case ':':
        case '"':
        case '/':
        case '\\':
        case '|':
        case '?':
        case '*':
            return true;
        default:
            break;
        }
    }
    return IsReservedName(name);
}

bool IsPlainDrivePath(std::string_view path) {
    if (path.size() < 3 || !std::isalpha(static_cast<unsigned char>(path[0])) || path[1] != ':' ||
        path[2] != '\\')
        return false;
    std::string_view rest = path.substr(3);
    if (rest.empty())
        return true; // the drive's root
    while (!rest.empty()) {
        std::size_t const end = rest.find('\\');
        std::string_view const element = rest.substr(0, end);
        if (IsUnsafeName(element))
            return false;
        if (end == std::string_view::npos)
            break;
        rest.remove_prefix(end + 1);
        if (rest.empty())
            return false; // a trailing separator: not the form a record writes
    }
    return true;
}

bool IsNetworkOrDeviceForm(std::string_view path) {
    auto const separator = [](char c) {
        return c == '\\' || c == '/';
    };
    return path.size() >= 2 && separator(path[0]) && separator(path[1]);
}

} // namespace core::winpath
