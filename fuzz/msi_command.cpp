// A registered uninstall command as the msiexec check reads it: split by the Windows rules, then checked.
// Whatever the text, an accepted command removes exactly one product and carries no other mode.
#include "baseline/msi_command.h"
#include "core/quote.h"
#include "core/text.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    std::string_view const text(reinterpret_cast<char const*>(data), size);
    std::vector<std::string> arguments = core::SplitCommandLine(text);
    auto rewritten = baseline::RewriteMsiUninstall(arguments);
    if (!rewritten)
        return 0;
    int removals = 0;
    for (std::size_t i = 0; i < rewritten->size(); ++i) {
        std::string const lower = core::AsciiLower((*rewritten)[i]);
        if (lower.starts_with("/x")) {
            ++removals;
            std::string_view const code = lower.size() == 2 ? std::string_view((*rewritten).at(i + 1)) :
                                                              std::string_view(lower).substr(2);
            if (!baseline::IsProductCode(code))
                std::abort();
        }
        if (lower.starts_with("/i") || lower.starts_with("-i") || lower.starts_with("/p") || lower.starts_with("/a") ||
            lower.starts_with("/f") || lower.starts_with("/j") || lower.starts_with("/update") ||
            lower.starts_with("/package"))
            std::abort();
    }
    if (removals != 1)
        std::abort();
    return 0;
}
