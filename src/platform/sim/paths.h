// Windows path rules of the simulated PC: what GetFullPathNameW makes of a path, and which drive and
// elements a path names. Purely lexical; host lookups live in FileStore.
#pragma once

#include "platform/types.h"

#include <string>
#include <string_view>
#include <vector>

namespace platform::sim {

// A path reduced to its drive and the elements below the drive's root.
struct ParsedPath {
    char drive = 'C'; // upper case
    std::vector<std::string> elements;
    bool verbatim = false; // written in the \\?\ form, which Windows takes as written
};

// GetFullPathNameW for an absolute path: '/' becomes '\', repeated separators collapse, "." and ".."
// are resolved lexically (never above the root), an element followed by a separator loses one trailing
// dot, and the last element loses all trailing dots and spaces ("C:\Users\Public\..." ->
// "C:\Users\Public\", "C:\x\abc. " -> "C:\x\abc"). A trailing separator is kept. A final element naming a
// device (CON, NUL, COM1.txt, ...) gives "\\.\<device>". "\\?\" paths come back unchanged. A relative or
// drive-relative path: 123.
Result<WinPath> FullPathText(std::string_view path);

// The drive and elements a path names after FullPathText's normalisation. Refused: relative paths and
// characters Windows does not allow in names (<>:"|?* and control characters): 123; network paths: 53;
// devices: 87. In the \\?\ form nothing is normalised: "." or ".." elements and empty elements give 123,
// and names such as "NUL" or "a." are ordinary names.
Result<ParsedPath> ParsePath(std::string_view path);

// "C:\a\b" for a parsed path (the drive's root for no elements).
WinPath ToWinPath(ParsedPath const& parsed);

} // namespace platform::sim
