// The four questions every flow asks before it touches a path on the user's behalf, and the canonical form
// a path must be brought to first. Stateless; any thread.
#pragma once

#include "core/result.h"
#include "platform/environment.h"
#include "platform/files.h"

#include <string>
#include <string_view>
#include <vector>

namespace storage {

struct WindowsAttributes {
    bool hidden = false;
    bool system = false;
    bool reparse = false;
};

// Hidden, system and reparse flags of the path itself (never following a link). A path that cannot be
// read has none. "System" also covers the Windows folder and the folders Windows keeps for itself
// ("windows", "$recycle.bin", "system volume information") by name.
WindowsAttributes GetWindowsAttributes(platform::IFileSystem& files, platform::IEnvironment& environment,
                                       std::string_view path);

// A location Windows itself needs: the Windows folder, a "Windows" folder at or near a volume root, the
// recycle bin and volume information folders, the page, hibernation and swap files, the component store
// and the registry hives.
bool IsSystemProtectedPath(platform::IEnvironment& environment, std::string_view path);

// The path is a protected folder, lies inside one, or contains one. Case is ignored; blank entries never
// match.
bool OverlapsProtectedPath(std::string_view path, std::vector<std::string> const& protectedFolders);

// For walking big folders: true when, for every entry name of `folder`, IsSystemProtectedPath of
// folder\name equals IsSystemItemName(name) and OverlapsProtectedPath of it is false. That holds when the
// folder is neither the Windows folder, nor a prefix of its path, nor inside it, names no system item, and
// overlaps no protected folder; the checks then need nothing but the name.
bool ChildrenCheckedByName(platform::IEnvironment& environment, std::string_view folder,
                           std::vector<std::string> const& protectedFolders);
// The name of a system item ("$Recycle.Bin", "pagefile.sys", ...), or a name beginning with one, ignoring
// ASCII case: what IsSystemProtectedPath finds in a path's last element.
bool IsSystemItemName(std::string_view name);

// The system-path checks of a whole walk, with the Windows folder read from the system once, so a walk of a
// million entries asks the system nothing per entry. Answers as IsSystemProtectedPath and
// ChildrenCheckedByName (without protected folders) would.
class SystemPaths {
public:
    explicit SystemPaths(platform::IEnvironment& environment);
    bool IsProtected(std::string_view path) const;
    // Every entry of `folder` is protected exactly when IsSystemItemName says so.
    bool ChildrenByName(std::string_view folder) const;

private:
    std::string m_windows; // lower case, forward slashes
};

// The path or a folder above it is a junction or link. Missing levels count as no link, and the levels
// above them are still tested.
bool HasReparseAncestor(platform::IFileSystem& files, platform::IEnvironment& environment,
                        std::string_view path);

// The form of a path that the lexical checks above can be trusted with. Windows drops trailing dots and
// spaces and expands short names while resolving a path, so "Documents." or "DOCUME~1" names Documents
// without matching it as text. Refuses a relative path and any element that Windows would alter or treat
// as a device (a trailing dot or space, "." or "..", CON, NUL, ...); then takes the full path, the long
// form of each name, and where the path exists its final path after links, keeping the case Windows
// stores. Errors are sentences for the user.
core::Result<std::string> CanonicalPath(platform::IFileSystem& files, std::string_view path);

} // namespace storage
