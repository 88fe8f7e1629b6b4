#include "platform/files.h"

#include "core/winpath.h"

#include <algorithm>

namespace platform {

void DeliverInNameOrder(std::vector<FileInfo>& entries, ListCallback const& onEntry) {
    std::sort(entries.begin(), entries.end(), [](FileInfo const& a, FileInfo const& b) {
        int const order = core::winpath::CompareFold(a.name, b.name);
        return order != 0 ? order < 0 : a.name < b.name;
    });
    for (FileInfo const& entry : entries) {
        if (!onEntry(entry))
            break;
    }
}

} // namespace platform
