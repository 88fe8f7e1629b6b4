#include "history/ledger.h"

#include "core/codec.h"
#include "core/json.h"
#include "core/time.h"
#include "core/winpath.h"
#include "localstore/atomic.h"
#include "localstore/data_folder.h"

namespace history {

core::Result<std::unique_ptr<Ledger>> Ledger::Open(platform::IFileSystem& files, platform::ICrypto& crypto,
                                                   platform::IClock& clock,
                                                   platform::IEnvironment& environment, std::string path) {
    if (path.empty()) {
        auto resolved = localstore::DataPath(environment, "history.json");
        if (!resolved)
            return std::move(resolved).error();
        path = std::move(*resolved);
    }
    std::string const folder = core::winpath::Parent(path);
    if (auto made = files.CreateDirectories(folder); !made)
        return platform::ToError("create folder " + folder, made.error());
    return std::unique_ptr<Ledger>(new Ledger(files, crypto, clock, std::move(path)));
}

Ledger::Ledger(platform::IFileSystem& files, platform::ICrypto& crypto, platform::IClock& clock,
               std::string filePath)
    : m_files(files)
    , m_crypto(crypto)
    , m_clock(clock)
    , m_filePath(std::move(filePath)) {}

core::Result<std::optional<std::vector<models::ActionHistoryEntry>>> Ledger::ReadEntries() {
    using Entries = std::optional<std::vector<models::ActionHistoryEntry>>;
    auto text = m_files.ReadFile(m_filePath);
    if (!text) {
        if (platform::IsMissing(text.error()))
            return Entries(std::vector<models::ActionHistoryEntry>{});
        return platform::ToError("read " + m_filePath, text.error());
    }
    auto invalid = [](core::Error const& inner) {
        return core::Error::Wrap("history file is invalid; existing data was not replaced", inner);
    };
    auto parsed = core::ParseJson(*text);
    if (!parsed)
        return invalid(parsed.error());
    if (!parsed->is_null() && !parsed->is_array())
        return invalid(core::Error("expected a list of entries"));
    auto entries = core::JsonCodec<Entries>::Decode(*parsed);
    if (!entries)
        return invalid(entries.error());
    return std::move(*entries);
}

core::Result<void> Ledger::Record(models::ActionHistoryEntry entry) {
    std::lock_guard lock(m_mutex);
    auto existing = ReadEntries();
    if (!existing)
        return std::move(existing).error();
    std::int64_t const now = m_clock.NowUnixNanos();
    entry.timestamp = core::Timestamp::FromUnixNanos(now, m_clock.LocalOffsetSeconds(now));

    std::vector<models::ActionHistoryEntry> entries;
    entries.reserve(kMaxEntries);
    entries.push_back(std::move(entry));
    if (*existing) {
        for (auto& old : **existing) {
            if (entries.size() >= kMaxEntries)
                break;
            entries.push_back(std::move(old));
        }
    }
    return localstore::WriteJSON(m_files, m_crypto, m_filePath,
                                 core::JsonCodec<decltype(entries)>::Encode(entries));
}

core::Result<std::optional<std::vector<models::ActionHistoryEntry>>> Ledger::List() {
    std::lock_guard lock(m_mutex);
    return ReadEntries();
}

} // namespace history
