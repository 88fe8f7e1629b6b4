#include "app/facade_operations.h"

#include "core/winpath.h"
#include "localstore/data_folder.h"

#include <chrono>
#include <vector>

namespace app {

using operations::Policy;

void FacadeOperations::Register(operations::Registry& registry) {
    registry.Bind("IsProcessElevated", m_elevation, &Elevation::IsProcessElevated, Policy::Free());
    registry.Bind("ConfigureStartAsAdmin", m_elevation, &Elevation::ConfigureStartAsAdmin, Policy::Free());
    registry.Bind("RestartAsAdmin", *this, &FacadeOperations::RestartAsAdmin, Policy::Free());
    registry.Bind("OpenConfigFolder", *this, &FacadeOperations::OpenConfigFolder, Policy::Free());
    registry.Bind("OpenPathInExplorer", *this, &FacadeOperations::OpenPathInExplorer, Policy::Free());
    registry.Bind("OpenExternalURL", *this, &FacadeOperations::OpenExternalURL, Policy::Free());
}

core::Result<void> FacadeOperations::RestartAsAdmin() {
    if (auto started = m_elevation.StartElevatedCopy(); !started)
        return started;
    m_app.QuitAfter(std::chrono::milliseconds(300));
    return core::Ok();
}

core::Result<void> FacadeOperations::OpenConfigFolder() {
    auto folder = localstore::DataFolder(m_platform.environment);
    if (!folder)
        return std::move(folder).error();
    (void)m_platform.files.CreateDirectories(*folder);
    return OpenPathInExplorer(*folder);
}

core::Result<void> FacadeOperations::OpenPathInExplorer(std::string path) {
    if (path.empty())
        return core::Error("target path cannot be empty");
    // Explorer would contact the host of a share, handing it the user's network credentials.
    if (core::winpath::IsNetworkOrDeviceForm(path))
        return core::Error("open in Explorer: \"" + path + "\" is not a path on this PC");
    std::string const cleaned = core::winpath::Clean(path);
    if (!core::winpath::IsAbs(cleaned))
        return core::Error("open in Explorer: \"" + path + "\" is not an absolute path");
    auto info = m_platform.files.Lstat(cleaned);
    if (!info) {
        if (platform::IsMissing(info.error()))
            return core::Error("open in Explorer: " + cleaned + " does not exist");
        return platform::ToError("open in Explorer: " + cleaned, info.error());
    }
    // Explorer opens a file with its default handler, which would run a program or script; a file, and a
    // link that could lead anywhere, is shown selected in its folder instead.
    std::vector<std::string> arguments;
    if (info->isDir && !info->IsReparsePoint())
        arguments = {cleaned};
    else
        arguments = {"/select,", cleaned};
    std::string const explorer =
        core::winpath::Join(m_platform.environment.WindowsDirectory(), "explorer.exe");
    auto started =
        m_platform.runner.StartDetached(explorer, arguments, platform::Visibility::Shown, std::string());
    if (!started)
        return platform::ToError("start explorer.exe", started.error());
    return core::Ok();
}

core::Result<void> FacadeOperations::OpenExternalURL(std::string url) {
    if (!url.starts_with("http://") && !url.starts_with("https://"))
        return core::Error("invalid URL protocol: " + url);
    if (auto opened = m_platform.shell.OpenDefault(url); !opened)
        return platform::ToError("open " + url, opened.error());
    return core::Ok();
}

} // namespace app
