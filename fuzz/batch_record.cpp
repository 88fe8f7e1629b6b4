// A quarantine batch's manifest and journal as planted in the data folder: reading either never fails
// other than with an error, and every item a journal yields has a safe stored name and an id of its own.
#include "cleaner/batch_record.h"
#include "core/winpath.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    std::string_view const text(reinterpret_cast<char const*>(data), size);
    (void)cleaner::ParseBatchManifest(text);
    cleaner::JournalRecords const records = cleaner::ParseBatchJournal(text);
    std::set<std::string> ids;
    for (auto const& item : records.items) {
        if (core::winpath::IsUnsafeName(item.id) || !ids.insert(item.id).second)
            std::abort();
    }
    return 0;
}
