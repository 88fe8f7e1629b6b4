// What a folder is, in plain words, and what kind of file an extension names: pure functions of the text,
// called once per measured folder and per listed large file, so they never touch the disk. Any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace storage {

// An attribution is one row of a fixed table: nodes of a big scan keep this small index, not the text.
using AttributionIndex = std::uint8_t;

// The row of the first rule that holds for `path`; the last row ("Unclassified") when none does.
AttributionIndex AttributeIndex(std::string_view path);
std::string_view AttributionText(AttributionIndex index);

// "Windows Component Store (WinSxS)", "User Downloads Folder", ... or "Unclassified".
std::string AttributeDirectory(std::string_view path);

// The category of an extension given with its dot, exactly as passed (callers lower-case it first):
// "Archive", "Video / Media", ... or "Other".
std::string CategorizeFileExtension(std::string_view extension);

// The storage tools' size text: "%d B" below 1024, otherwise two decimals and K, M, G, T, P or E
// ("1.50 KB", "50.00 MB").
std::string FormatSize(std::int64_t bytes);

// The attribution every link and junction carries in a size tree.
inline constexpr std::string_view kLinkAttribution = "Junction / Symlink";

} // namespace storage
