// The desktop applications Windows lists for uninstallation, read afresh from the three Uninstall keys on
// every call: machine-wide 64-bit, machine-wide 32-bit (Wow6432Node) and the user's. Nothing is cached.
// Stateless; any thread.
#pragma once

#include "core/result.h"
#include "models/software.h"
#include "platform/registry.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace baseline {

// The applications in name order (compared in lower case). An entry listed twice with the same name and
// version is kept from the first place it appears, in the order above. Entries without a name, system
// components and updates of another entry are left out. Keys or entries that do not exist are skipped;
// any other failure fails the whole inventory rather than returning a shortened list.
core::Result<std::vector<models::InstalledApp>> GetInstalledApps(platform::IRegistry& registry);

// The size text of a kibibyte count: "%d B" below 1024 bytes, otherwise one decimal with K, M, G, T, P or
// E ("2.0 MB" for 2048). The byte count saturates rather than overflowing.
std::string FormatKB(std::uint64_t kibibytes);

// The catalogue key of an application: its name and publisher in lower case, joined by a NUL character.
std::string SoftwareKey(std::string_view name, std::string_view publisher);

} // namespace baseline
