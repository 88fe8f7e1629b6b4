#include "localstore/data_folder.h"

#include "core/winpath.h"

namespace localstore {

core::Result<std::string> DataFolder(platform::IEnvironment& environment) {
    std::string base;
    if (auto local = environment.Get("LOCALAPPDATA")) {
        base = *local;
    } else if (auto profile = environment.Get("USERPROFILE")) {
        base = core::winpath::Join(core::winpath::Join(*profile, "AppData"), "Local");
    } else {
        return core::Error("locate the data folder: LOCALAPPDATA and USERPROFILE are both empty");
    }
    if (!core::winpath::IsAbs(base))
        return core::Error("locate the data folder: \"" + base + "\" is not an absolute path");
    return core::winpath::Join(base, kDataFolderName);
}

core::Result<std::string> DataPath(platform::IEnvironment& environment, std::string_view name) {
    auto folder = DataFolder(environment);
    if (!folder)
        return std::move(folder).error();
    return core::winpath::Join(*folder, name);
}

core::Result<std::string> MadeDataFolder(platform::IEnvironment& environment, platform::IFileSystem& files,
                                         std::string_view name) {
    auto folder = DataPath(environment, name);
    if (!folder)
        return std::move(folder).error();
    if (auto made = files.CreateDirectories(*folder); !made)
        return platform::ToError("create " + *folder, made.error());
    return folder;
}

} // namespace localstore
