// The simulated PC's recycle bin: real files in each drive's "$Recycle.Bin\<user SID>" folder, as Windows
// keeps them: "$R<name>" holds a deleted file or folder, "$I<name>" its small record of where it came from.
// Items are the "$R" entries. Thread-safe as far as the file system is.
#pragma once

#include "platform/files.h"
#include "platform/recycle_bin.h"
#include "platform/sim/pc.h"

#include <string>
#include <vector>

namespace platform::sim {

class SimRecycleBin final : public IRecycleBin {
public:
    SimRecycleBin(Pc& pc, IFileSystem& files)
        : m_pc(pc)
        , m_files(files) {}

    Result<RecycleBinCounts> Query() override;
    // Deletes every "$R" and "$I" entry, never following a link inside a folder item. An item that cannot
    // be deleted (read-only, for example) leaves the rest emptied and answers E_FAIL, as the shell does;
    // a PC with no recycle-bin folder at all answers 0x80070002, and an empty bin S_OK.
    Result<void> Empty() override;

    // The user's bin folder on a drive ("C:\$Recycle.Bin\S-1-5-21-...").
    std::string Folder(char driveLetter) const;

private:
    std::vector<std::string> ExistingFolders();

    Pc& m_pc;
    IFileSystem& m_files;
};

} // namespace platform::sim
