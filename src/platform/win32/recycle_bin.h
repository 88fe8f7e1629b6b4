// The recycle bins of all drives through the shell's SHQueryRecycleBinW and SHEmptyRecycleBinW.
#pragma once

#include "platform/recycle_bin.h"

namespace platform::win32 {

class Win32RecycleBin final : public IRecycleBin {
public:
    Result<RecycleBinCounts> Query() override;
    Result<void> Empty() override;
};

} // namespace platform::win32
