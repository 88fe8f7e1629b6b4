// Atomic replacement of small files in the data folder. Takes no lock: each store serialises writes to its
// own file with its own mutex; writes to different files may run at the same time.
#pragma once

#include "core/json.h"
#include "core/result.h"
#include "platform/crypto.h"
#include "platform/files.h"

#include <string_view>

namespace localstore {

// Replaces `path` in one step: writes a sibling temporary file (".kelmira-<random>.tmp"), flushes it to
// the disk, then moves it over the target. A crash leaves the old file or the new one, never half of
// each, and at worst a stray temporary file; the sibling keeps the move on one volume, where it is atomic.
// The parent folder is created when missing. On failure the old file is untouched and no temporary file
// is left behind. Any thread.
core::Result<void> WriteFileAtomic(platform::IFileSystem& files, platform::ICrypto& crypto,
                                   std::string_view path, std::string_view bytes);

// Serialises `value` with two-space indents (keys in record order) and writes it with WriteFileAtomic.
core::Result<void> WriteJSON(platform::IFileSystem& files, platform::ICrypto& crypto, std::string_view path,
                             core::Json const& value);

// The temporary name's fixed parts, for stores that clean up after a crash.
inline constexpr std::string_view kTempPrefix = ".kelmira-";
inline constexpr std::string_view kTempSuffix = ".tmp";

} // namespace localstore
