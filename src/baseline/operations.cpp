/*
 * Binds the page's installed-apps operations by name to member functions of one Software instance.
 * Reads get the free policy; launching an uninstaller and removing reviewed leftovers are gated.
 * "CleanLeftoverFolder" is retired with a pointer to the reviewed workflow.
 */
#include "baseline/operations.h"

namespace baseline {

using operations::Policy;

void AppsOperations::Register(operations::Registry& registry) {
    registry.Bind("GetInstalledSoftware", m_software, &Software::GetInstalledSoftware, Policy::Free());
    registry.Bind("LaunchUninstaller", m_software, &Software::LaunchUninstaller, Policy::Gated());
    registry.Bind("ReviewSoftwareLeftovers", m_software, &Software::ReviewSoftwareLeftovers, Policy::Free());
    registry.Bind("RemoveReviewedSoftwareLeftovers", m_software, &Software::RemoveReviewedSoftwareLeftovers,
                  Policy::Gated());
    registry.Bind("ScanAppLeftovers", m_software, &Software::ScanAppLeftovers, Policy::Free());
    registry.Retire("CleanLeftoverFolder",
                    "use the reviewed uninstall workflow to select and remove leftovers");
}

} // namespace baseline
