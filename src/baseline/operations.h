// The installed-apps operations of the page: the inventory, the vendor uninstaller, and the leftover review
// and removal, bound straight to Software with their gate policies.
#pragma once

#include "baseline/software.h"
#include "operations/registry.h"

namespace baseline {

class AppsOperations {
public:
    explicit AppsOperations(Software& software)
        : m_software(software) {}

    void Register(operations::Registry& registry);

private:
    Software& m_software;
};

} // namespace baseline
