// Reading and emptying the recycle bins of all drives, in the sentences the page shows. Stateless; any
// thread.
#pragma once

#include "core/result.h"
#include "models/cleanup.h"
#include "platform/recycle_bin.h"

namespace cleaner {

// The bins' total size and item count. A refused shell call fails with "SHQueryRecycleBin failed with
// code 0x<hex>".
core::Result<models::RecycleBinInfo> QueryRecycleBin(platform::IRecycleBin& bin);

// Empties the bins. The shell answers some "nothing to empty" cases with E_FAIL or 0x80070002, but it
// answers a real failure with E_FAIL too, so those codes count as success only when the bins are in fact
// empty afterwards. Fails with "SHEmptyRecycleBin failed with code 0x<hex>".
core::Result<void> EmptyRecycleBin(platform::IRecycleBin& bin);

} // namespace cleaner
