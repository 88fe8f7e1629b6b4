// The arguments of a Windows Installer command line, checked so that msiexec can only remove a product.
// Pure text rules; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace baseline {

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", a Windows Installer product code.
bool IsProductCode(std::string_view text);

// The arguments after msiexec's own name, rewritten to remove the product: exactly one "/x" or "/i" (with
// "/" or "-", any case) followed by a product code, attached or as the next argument, becomes "/x" in the
// same layout. Beside it only quiet, restart and logging options (a log option takes the next argument as
// its file) and property assignments (NAME=value) are allowed. nullopt for anything else: another mode
// (/p, /a, /f, /j, /update, /package...), a package path, a second removal, an unknown option.
std::optional<std::vector<std::string>> RewriteMsiUninstall(std::vector<std::string> const& arguments);

} // namespace baseline
