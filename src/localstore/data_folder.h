// Where the program keeps its own state: %LOCALAPPDATA%\Kelmira, or %USERPROFILE%\AppData\Local\Kelmira
// when LOCALAPPDATA is empty. Resolved afresh by each store when it is created.
#pragma once

#include "core/result.h"
#include "platform/environment.h"
#include "platform/files.h"

#include <string>
#include <string_view>

namespace localstore {

inline constexpr std::string_view kDataFolderName = "Kelmira";

// The data folder's absolute path. Every store uses this one function, the USERPROFILE fallback included,
// and a result that is not absolute is refused, so state never lands relative to the working folder.
core::Result<std::string> DataFolder(platform::IEnvironment& environment);

// A file or folder inside the data folder, such as DataPath(env, "settings.json").
core::Result<std::string> DataPath(platform::IEnvironment& environment, std::string_view name);

// A folder of the store's own inside the data folder, created when missing; its path.
core::Result<std::string> MadeDataFolder(platform::IEnvironment& environment, platform::IFileSystem& files,
                                         std::string_view name);

} // namespace localstore
