#include "app/elevation.h"

#include "sysproc/cmd.h"

namespace app {
namespace {

constexpr char kLayersKey[] = R"(HKCU\Software\Microsoft\Windows NT\CurrentVersion\AppCompatFlags\Layers)";

} // namespace

core::Result<bool> Elevation::IsProcessElevated() {
    return m_platform.processes.IsElevated();
}

core::Result<void> Elevation::ConfigureStartAsAdmin(bool enabled) {
    auto exe = m_platform.environment.ExecutablePath();
    if (!exe)
        return platform::ToError("determine executable path", exe.error());
    std::string const reg = sysproc::SystemTool(m_platform.environment, "reg.exe");
    if (enabled) {
        auto run =
            sysproc::HiddenCmd(m_platform.runner, reg,
                               {"add", kLayersKey, "/v", *exe, "/t", "REG_SZ", "/d", "~ RUNASADMIN", "/f"})
                .Run();
        if (!run)
            return std::move(run).error();
        return core::Ok();
    }
    // The value may not exist; removing what is not there is success.
    (void)sysproc::HiddenCmd(m_platform.runner, reg, {"delete", kLayersKey, "/v", *exe, "/f"}).Run();
    return core::Ok();
}

core::Result<void> Elevation::StartElevatedCopy() {
    auto exe = m_platform.environment.ExecutablePath();
    if (!exe)
        return platform::ToError("failed to determine executable path", exe.error());
    // The shell's "runas" verb takes the path as a path: no script text is built from it, so no quote in
    // a folder name can change what runs.
    if (auto started = m_platform.shell.RunElevated(*exe, {}); !started)
        return platform::ToError("administrator restart did not complete", started.error());
    return core::Ok();
}

} // namespace app
