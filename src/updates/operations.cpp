#include "updates/operations.h"

#include "core/codec.h"
#include "history/kinds.h"

namespace updates {

using operations::Policy;

void UpdatesOperations::Register(operations::Registry& registry) {
    registry.Bind("GetAvailableSoftwareUpdates", m_manager, &Manager::CheckAvailableUpgrades, Policy::Free());
    registry.Bind("UpgradeSoftwarePackage", *this, &UpdatesOperations::UpgradeSoftwarePackage,
                  Policy::Free());
    registry.Bind("UpgradeSoftwarePackageWithVersion", *this,
                  &UpdatesOperations::UpgradeSoftwarePackageWithVersion, Policy::Free());
    registry.Bind("ToggleSoftwarePin", *this, &UpdatesOperations::ToggleSoftwarePin, Policy::Free());
    registry.Bind("CloseAppProcess", *this, &UpdatesOperations::CloseAppProcess, Policy::Free());
}

core::Result<models::SoftwareUpdateResult>
UpdatesOperations::UpgradeSoftwarePackageWithVersion(std::string id, std::string version) {
    auto result = m_manager.UpgradePackageWithProgress(
        id, version, [this](models::SoftwareUpdateProgressEvent const& event) {
            if (m_emit)
                m_emit("update:progress",
                       core::JsonCodec<models::SoftwareUpdateProgressEvent>::Encode(event));
        });
    if (!result)
        return result;
    if (m_record) {
        (void)m_record(history::NewEntry(
            history::kinds::SoftwareUpdate, history::NewId(history::kinds::SoftwareUpdate, m_clock),
            "Software update result: " + id, result->message + "\n" + result->logOutput));
    }
    return result;
}

core::Result<models::SoftwareUpdateResult> UpdatesOperations::UpgradeSoftwarePackage(std::string id) {
    return UpgradeSoftwarePackageWithVersion(std::move(id), {});
}

core::Result<void> UpdatesOperations::ToggleSoftwarePin(std::string id, bool pin) {
    return m_manager.TogglePin(id, pin);
}

core::Result<void> UpdatesOperations::CloseAppProcess(std::string /*name*/) {
    return core::Error("close the app normally to save your work, then scan again");
}

} // namespace updates
