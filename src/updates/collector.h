// The output collector of one update run: fed with the installer output's chunks as they arrive (from
// either stream, on the runner's thread), it splits them into cleaned lines, emits each one as a progress
// event in line order, and keeps a bounded log. Thread-safe.
#pragma once

#include "models/updates.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace updates {

class OutputCollector {
public:
    static constexpr std::size_t kMaxPendingBytes = 8192;
    static constexpr std::size_t kMaxKeptLines = 500;

    OutputCollector(std::string packageId,
                    std::function<void(models::SoftwareUpdateProgressEvent const&)> onProgress);

    void Feed(std::string_view chunk);
    // Adds what is still pending as a last line and returns the kept lines joined with line feeds.
    std::string Finish();

private:
    void AddLine(std::string_view raw); // with m_mutex held

    std::string m_packageId;
    std::function<void(models::SoftwareUpdateProgressEvent const&)> m_onProgress;
    std::mutex m_mutex; // guards everything below, and orders the events
    std::string m_pending;
    std::deque<std::string> m_lines;
    bool m_lastIsProgress = false;
};

} // namespace updates
