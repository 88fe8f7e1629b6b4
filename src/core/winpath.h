// Windows path text rules, purely lexical: no file is touched. Paths are UTF-8; comparisons ignore case
// the way Windows does for file names (simple upper-casing, not locale rules).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace core::winpath {

// The volume part: "C:" for "C:\x", "\\server\share" for UNC paths, "\\?\C:" for long-path forms,
// "" for relative paths.
std::string_view VolumeName(std::string_view path);
// Absolute: a drive letter followed by a separator, or a UNC / device path.
bool IsAbs(std::string_view path);
// Shortest equivalent path: '/' becomes '\', repeated separators collapse, "." elements go, ".." removes
// the element before it (never above the volume root). "C:" becomes "C:." and "" becomes ".", as Go does;
// a volume root keeps its separator ("C:\").
std::string Clean(std::string_view path);
// Joins elements with '\' and cleans the result; empty elements are ignored.
std::string Join(std::string_view first, std::string_view second);
// Everything but the last element, cleaned ("C:\a\b" -> "C:\a", "C:\a" -> "C:\").
std::string Parent(std::string_view path);
// The last element after trailing separators are dropped ("C:\a\b.txt" -> "b.txt"); "\" for a root.
std::string Base(std::string_view path);
// The extension of the last element, with its dot (".txt"); "" when none.
std::string Ext(std::string_view path);
// `target` relative to `base` (both cleaned first); "..\" elements where target is not below base.
// nullopt when the volumes differ or one path is absolute and the other is not.
std::optional<std::string> Rel(std::string_view base, std::string_view target);

// Equal ignoring case (after neither path is cleaned; callers clean first where needed).
bool EqualFold(std::string_view a, std::string_view b);
// Ordinal comparison ignoring case, for sorting names as Windows lists them: <0, 0 or >0.
int CompareFold(std::string_view a, std::string_view b);
// `path` is `base` or lies below it (cleaned, ignoring case, on element boundaries).
bool IsInside(std::string_view path, std::string_view base);
// One of the two is inside the other.
bool Overlaps(std::string_view a, std::string_view b);
// Upper-cases for comparison: ASCII and the Latin-1, Greek and Cyrillic letters of the two-byte range.
std::string FoldCase(std::string_view text);

// Names Windows would change or refuse: ending in a dot or a space, a reserved device name (CON, PRN,
// AUX, NUL, COM1-COM9, LPT1-LPT9, with or without an extension), or holding one of <>:"/\|?* or a
// control character. An empty name, "." and ".." are also refused.
bool IsUnsafeName(std::string_view name);
// A reserved device name with or without an extension ("nul", "COM1.txt").
bool IsReservedName(std::string_view name);
// A local path written the plain way, "X:\a\b": a drive letter, a colon and a backslash, then elements
// Windows keeps as written (IsUnsafeName refuses none). No "\\?\" or "\\.\" prefix, no UNC share, no
// stream, no forward slashes, no empty or "." or ".." element. What a record read from disk must name.
bool IsPlainDrivePath(std::string_view path);
// Begins like a network or device path ("\\host\share", "\\?\...", "//host"): nothing local to act on.
bool IsNetworkOrDeviceForm(std::string_view path);

} // namespace core::winpath
