// A quarantine batch's records read from their text alone, apart from the files they describe: the
// manifest, and the journal a run appends to while it stages files. Both come from the data folder, which
// any program of the user can write, so neither parser trusts a byte of them.
#pragma once

#include "core/result.h"
#include "core/time.h"
#include "models/cleanup.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace cleaner {

// The manifest's text as a record ("parse <path>" is the caller's to add).
core::Result<models::QuarantineBatchManifest> ParseBatchManifest(std::string_view text);

// What a journal says. A line is a record only once its line break is written: a last line without one was
// cut off mid-write and never counted, and a damaged line loses that record only.
struct JournalRecords {
    // From the header line the journal starts with.
    std::optional<core::Timestamp> createdAt;
    // Item records in the order written, without the abandoned ones, those with an unsafe stored name and
    // repeats of an id already seen; whether each one's stored file exists is the caller's to check.
    std::vector<models::QuarantineItem> items;
};
JournalRecords ParseBatchJournal(std::string_view text);

} // namespace cleaner
