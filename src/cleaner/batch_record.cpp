#include "cleaner/batch_record.h"

#include "core/codec.h"
#include "core/json.h"
#include "core/winpath.h"

namespace cleaner {

core::Result<models::QuarantineBatchManifest> ParseBatchManifest(std::string_view text) {
    auto json = core::ParseJson(text);
    if (!json)
        return std::move(json).error();
    return core::JsonCodec<models::QuarantineBatchManifest>::Decode(*json);
}

JournalRecords ParseBatchJournal(std::string_view text) {
    JournalRecords records;
    std::vector<models::QuarantineItem> written;
    std::set<std::string> abandoned;
    bool header = true;
    while (!text.empty()) {
        std::size_t const end = text.find('\n');
        if (end == std::string_view::npos)
            break;
        std::string_view const line = text.substr(0, end);
        text.remove_prefix(end + 1);
        auto json = core::ParseJson(line);
        if (!json || !json->is_object())
            continue;
        if (header) {
            header = false;
            if (json->contains("createdAt") && !json->contains("id")) {
                if (auto created = core::JsonCodec<core::Timestamp>::Decode((*json)["createdAt"]))
                    records.createdAt = *created;
                continue;
            }
        }
        if (json->contains("abandoned")) {
            if (auto const& id = (*json)["abandoned"]; id.is_string())
                abandoned.insert(id.get<std::string>());
            continue;
        }
        if (auto item = core::JsonCodec<models::QuarantineItem>::Decode(*json))
            written.push_back(std::move(*item));
    }
    // A record is written before its file moves, and abandoned when the move fails: only the rest may
    // describe a stored file.
    std::set<std::string> seen;
    for (auto& item : written) {
        if (abandoned.contains(item.id) || core::winpath::IsUnsafeName(item.id) ||
            !seen.insert(item.id).second)
            continue;
        records.items.push_back(std::move(item));
    }
    return records;
}

} // namespace cleaner
