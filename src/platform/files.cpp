#include "platform/files.h"

#include "core/winpath.h"

#include <algorithm>

namespace platform {

void DeliverInNameOrder(std::vector<FileInfo>& entries, ListCallback const& onEntry) {
    // The entries stay where they are and only their addresses are sorted: a listing of thousands of
    // entries would otherwise move every record many times over.
    std::vector<FileInfo const*> order;
    order.reserve(entries.size());
    for (FileInfo const& entry : entries)
        order.push_back(&entry);
    std::sort(order.begin(), order.end(), [](FileInfo const* a, FileInfo const* b) {
        int const compared = core::winpath::CompareFold(a->name, b->name);
        return compared != 0 ? compared < 0 : a->name < b->name;
    });
    for (FileInfo const* entry : order) {
        if (!onEntry(*entry))
            break;
    }
}

} // namespace platform
