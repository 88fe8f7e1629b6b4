// The recycle bins of all drives, read and emptied through the Windows shell. Failures carry the shell's
// HRESULT in SysError::code (as an unsigned number), because the callers decide by code.
#pragma once

#include "platform/types.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace platform {

// HRESULTs the shell answers that callers tell apart.
inline constexpr std::uint32_t kHResultOk = 0;
inline constexpr std::uint32_t kHResultFail = 0x80004005;         // E_FAIL
inline constexpr std::uint32_t kHResultFileNotFound = 0x80070002; // HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)

struct RecycleBinCounts {
    std::int64_t sizeBytes = 0;
    std::int64_t itemCount = 0;

    friend bool operator==(RecycleBinCounts const&, RecycleBinCounts const&) = default;
};

// Any thread. Neither call has a "missing" outcome: a drive without a recycle bin adds nothing.
class IRecycleBin {
public:
    virtual ~IRecycleBin() = default;

    // The total size and number of items over all drives (SHQueryRecycleBinW with no root). A non-zero
    // HRESULT is the error's code.
    virtual Result<RecycleBinCounts> Query() = 0;
    // Empties every drive's bin without confirmation, progress display or sound (SHEmptyRecycleBinW with
    // flags 7). Any HRESULT but S_OK is the error's code; the shell answers "nothing to empty" with
    // failure codes too, so callers look at the bin afterwards before calling such a code a failure.
    virtual Result<void> Empty() = 0;
};

// "0x80004005": the code as the user-facing sentences write it, lower-case hexadecimal.
inline std::string HResultText(std::uint32_t code) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(code));
    return text;
}

} // namespace platform
