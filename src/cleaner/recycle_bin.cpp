#include "cleaner/recycle_bin.h"

#include "core/size_text.h"

namespace cleaner {

core::Result<models::RecycleBinInfo> QueryRecycleBin(platform::IRecycleBin& bin) {
    auto counts = bin.Query();
    if (!counts)
        return core::Error("SHQueryRecycleBin failed with code " +
                           platform::HResultText(counts.error().code));
    return models::RecycleBinInfo{counts->sizeBytes, core::formatBytes(counts->sizeBytes), counts->itemCount};
}

core::Result<void> EmptyRecycleBin(platform::IRecycleBin& bin) {
    auto emptied = bin.Empty();
    if (emptied)
        return core::Ok();
    std::uint32_t const code = emptied.error().code;
    if (code == platform::kHResultFail || code == platform::kHResultFileNotFound) {
        auto after = bin.Query();
        if (after && after->sizeBytes == 0 && after->itemCount == 0)
            return core::Ok();
    }
    return core::Error("SHEmptyRecycleBin failed with code " + platform::HResultText(code));
}

} // namespace cleaner
