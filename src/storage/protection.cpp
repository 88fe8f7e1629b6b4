#include "storage/protection.h"

#include "core/text.h"
#include "core/winpath.h"

#include <algorithm>

namespace storage {
namespace {

std::string Slashed(std::string text) {
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

// From the system, never from WINDIR: any program can start this one with an environment of its choosing.
std::string WindowsFolder(platform::IEnvironment& environment) {
    return core::winpath::Clean(environment.WindowsDirectory());
}

// Lower-cased element names of the path after its volume.
std::vector<std::string_view> Elements(std::string_view path) {
    std::vector<std::string_view> out;
    std::string_view rest = path.substr(core::winpath::VolumeName(path).size());
    std::size_t start = 0;
    for (std::size_t i = 0; i <= rest.size(); ++i) {
        if (i == rest.size() || rest[i] == '\\' || rest[i] == '/') {
            if (i > start)
                out.push_back(rest.substr(start, i - start));
            start = i + 1;
        }
    }
    return out;
}

} // namespace

WindowsAttributes GetWindowsAttributes(platform::IFileSystem& files, platform::IEnvironment& environment,
                                       std::string_view path) {
    std::string const cleaned = core::winpath::Clean(path);
    auto info = files.Lstat(cleaned);
    if (!info)
        return {};
    WindowsAttributes attributes;
    attributes.hidden = info->IsHidden();
    attributes.reparse = info->IsReparsePoint();
    std::string const base = core::AsciiLower(core::winpath::Base(cleaned));
    attributes.system = core::winpath::EqualFold(cleaned, core::AsciiLower(WindowsFolder(environment))) ||
                        base == "windows" || base == "$recycle.bin" || base == "system volume information" ||
                        info->IsSystem();
    return attributes;
}

constexpr std::string_view kSystemItemNames[] = {"$recycle.bin", "system volume information",
                                                 "pagefile.sys", "hiberfil.sys",
                                                 "swapfile.sys", "dumpstack.log.tmp"};

namespace {

// `w`: the Windows folder in lower case with forward slashes.
bool IsProtectedBelow(std::string const& w, std::string_view path) {
    std::string const cleaned = core::winpath::Clean(path);
    std::string const p = core::AsciiLower(Slashed(cleaned));
    std::string const b = core::AsciiLower(core::winpath::Base(cleaned));
    if (p == w)
        return true;
    if (b == "windows" && (cleaned.size() <= 10 || p.starts_with(w)))
        return true;
    for (std::string_view const name : kSystemItemNames) {
        if (b == name || p.find("/" + std::string(name)) != std::string::npos)
            return true;
    }
    return p.starts_with(w + "/") &&
           (p.find("/winsxs") != std::string::npos || p.find("/system32/config") != std::string::npos);
}

bool ChildrenByNameBelow(std::string const& w, std::string_view folder) {
    std::string const cleaned = core::winpath::Clean(folder);
    // A drive root's children could be the Windows folder itself, checked by its length.
    if (cleaned.size() <= 10)
        return false;
    std::string const p = core::AsciiLower(Slashed(cleaned));
    if (p.starts_with(w) || w.starts_with(p))
        return false;
    for (std::string_view const name : kSystemItemNames) {
        if (p.find("/" + std::string(name)) != std::string::npos)
            return false;
    }
    return true;
}

} // namespace

bool IsSystemProtectedPath(platform::IEnvironment& environment, std::string_view path) {
    return IsProtectedBelow(core::AsciiLower(Slashed(WindowsFolder(environment))), path);
}

SystemPaths::SystemPaths(platform::IEnvironment& environment)
    : m_windows(core::AsciiLower(Slashed(WindowsFolder(environment)))) {}

bool SystemPaths::IsProtected(std::string_view path) const {
    return IsProtectedBelow(m_windows, path);
}

bool SystemPaths::ChildrenByName(std::string_view folder) const {
    return ChildrenByNameBelow(m_windows, folder);
}

bool IsSystemItemName(std::string_view name) {
    // Compared in place: this runs once per file of every folder a cleanup walks.
    auto const startsWith = [&](std::string_view item) {
        return name.size() >= item.size() &&
               std::equal(item.begin(), item.end(), name.begin(), [](char lower, char c) {
                   return lower == (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
               });
    };
    return std::any_of(std::begin(kSystemItemNames), std::end(kSystemItemNames), startsWith);
}

bool ChildrenCheckedByName(platform::IEnvironment& environment, std::string_view folder,
                           std::vector<std::string> const& protectedFolders) {
    return ChildrenByNameBelow(core::AsciiLower(Slashed(WindowsFolder(environment))), folder) &&
           !OverlapsProtectedPath(core::winpath::Clean(folder), protectedFolders);
}

bool OverlapsProtectedPath(std::string_view path, std::vector<std::string> const& protectedFolders) {
    std::string const p = core::winpath::FoldCase(core::winpath::Clean(path));
    auto const trimmed = [](std::string_view text) {
        while (!text.empty() && text.back() == '\\')
            text.remove_suffix(1);
        return text;
    };
    for (auto const& entry : protectedFolders) {
        if (core::Trim(entry).empty())
            continue;
        std::string const e = core::winpath::FoldCase(core::winpath::Clean(core::Trim(entry)));
        if (p == e)
            return true;
        std::string const eBase = std::string(trimmed(e)) + "\\";
        std::string const pBase = std::string(trimmed(p)) + "\\";
        if (p.starts_with(eBase) || e.starts_with(pBase))
            return true;
    }
    return false;
}

bool HasReparseAncestor(platform::IFileSystem& files, platform::IEnvironment& environment,
                        std::string_view path) {
    std::string current = core::winpath::Clean(path);
    for (;;) {
        if (GetWindowsAttributes(files, environment, current).reparse)
            return true;
        std::string parent = core::winpath::Parent(current);
        if (parent == current)
            return false;
        current = std::move(parent);
    }
}

core::Result<std::string> CanonicalPath(platform::IFileSystem& files, std::string_view path) {
    std::string const text(path);
    if (!core::winpath::IsAbs(text))
        return core::Error("path must be absolute: " + text);
    for (std::string_view const element : Elements(text)) {
        if (core::winpath::IsUnsafeName(element))
            return core::Error("path holds a name that Windows would change or refuse: " + text);
    }
    auto full = files.FullPath(text);
    if (!full)
        return platform::ToError("resolve " + text, full.error());
    std::string canonical = core::winpath::Clean(*full);
    if (auto longPath = files.LongPath(canonical))
        canonical = core::winpath::Clean(*longPath);
    else if (!platform::IsMissing(longPath.error()))
        return platform::ToError("resolve " + text, longPath.error());
    if (auto finalPath = files.FinalPath(canonical))
        canonical = core::winpath::Clean(*finalPath);
    else if (!platform::IsMissing(finalPath.error()))
        return platform::ToError("resolve " + text, finalPath.error());
    return canonical;
}

} // namespace storage
