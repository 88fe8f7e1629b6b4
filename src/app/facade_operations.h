// The facade's own operations: elevation, the data folder, Explorer and the default browser.
#pragma once

#include "app/app.h"
#include "app/elevation.h"
#include "core/result.h"
#include "operations/registry.h"
#include "platform/platform.h"

#include <string>

namespace app {

class FacadeOperations {
public:
    FacadeOperations(platform::Platform& platform, App& app, Elevation& elevation)
        : m_platform(platform)
        , m_app(app)
        , m_elevation(elevation) {}

    void Register(operations::Registry& registry);

    // Starts an elevated copy, then asks this window to quit (the close guard may keep it open beside the
    // elevated one).
    core::Result<void> RestartAsAdmin();
    core::Result<void> OpenConfigFolder();
    // Opens a folder, or shows a file or link selected in its folder; never runs what it points to.
    core::Result<void> OpenPathInExplorer(std::string path);
    core::Result<void> OpenExternalURL(std::string url);

private:
    platform::Platform& m_platform;
    App& m_app;
    Elevation& m_elevation;
};

// The operations that stay bound only to point to the reviewed workflow that replaced them, until their
// areas exist.
void RegisterRetiredOperations(operations::Registry& registry);

} // namespace app
