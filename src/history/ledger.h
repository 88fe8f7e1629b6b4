// The action history: a bounded, newest-first list of what the program changed, in history.json. One mutex
// serialises every read-modify-write of the file, so concurrent records never lose an entry.
#pragma once

#include "core/result.h"
#include "models/history.h"
#include "platform/clock.h"
#include "platform/crypto.h"
#include "platform/environment.h"
#include "platform/files.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace history {

inline constexpr std::size_t kMaxEntries = 500;

class Ledger {
public:
    // Opens the ledger on `path` (empty: history.json in the data folder) and creates its folder. Fails
    // when the folder cannot be made or located; there is then no ledger.
    static core::Result<std::unique_ptr<Ledger>> Open(platform::IFileSystem& files, platform::ICrypto& crypto,
                                                      platform::IClock& clock,
                                                      platform::IEnvironment& environment,
                                                      std::string path = {});

    // Adds `entry` as the newest, stamped with the current local time (whatever the caller set is
    // ignored); the oldest entries fall off past kMaxEntries. An unreadable file is never replaced: the
    // error is returned and nothing is written. Any thread.
    core::Result<void> Record(models::ActionHistoryEntry entry);
    // Newest first. A missing file is an empty list; a file holding null is a list never made. Any thread.
    core::Result<std::optional<std::vector<models::ActionHistoryEntry>>> List();

    std::string const& FilePath() const { return m_filePath; }

private:
    Ledger(platform::IFileSystem& files, platform::ICrypto& crypto, platform::IClock& clock,
           std::string filePath);
    // Called with m_mutex held.
    core::Result<std::optional<std::vector<models::ActionHistoryEntry>>> ReadEntries();

    platform::IFileSystem& m_files;
    platform::ICrypto& m_crypto;
    platform::IClock& m_clock;
    std::string m_filePath;
    std::mutex m_mutex; // serialises every read and write of history.json
};

} // namespace history
