#include "updates/collector.h"

#include "core/display_width.h"
#include "updates/winget_output.h"

namespace updates {

OutputCollector::OutputCollector(std::string packageId,
                                 std::function<void(models::SoftwareUpdateProgressEvent const&)> onProgress)
    : m_packageId(std::move(packageId))
    , m_onProgress(std::move(onProgress)) {}

void OutputCollector::Feed(std::string_view chunk) {
    std::lock_guard lock(m_mutex);
    for (char c : chunk) {
        if (c == '\r' || c == '\n') {
            AddLine(m_pending);
            m_pending.clear();
            continue;
        }
        m_pending.push_back(c);
        if (m_pending.size() > kMaxPendingBytes) {
            AddLine(m_pending);
            m_pending.clear();
        }
    }
}

std::string OutputCollector::Finish() {
    std::lock_guard lock(m_mutex);
    AddLine(m_pending);
    m_pending.clear();
    std::string log;
    for (std::string const& line : m_lines) {
        if (!log.empty())
            log.push_back('\n');
        log += line;
    }
    return log;
}

void OutputCollector::AddLine(std::string_view raw) {
    std::string line = CleanLine(raw);
    if (line.empty())
        return;
    line = std::string(core::CutAtCodePoint(line, kMaxLineBytes));
    // A progress bar redraws itself many times a second: the log keeps the last drawing of each run of
    // them, while the page still sees every one.
    bool const progress = IsProgressLine(line);
    if (progress && m_lastIsProgress && !m_lines.empty())
        m_lines.back() = line;
    else
        m_lines.push_back(line);
    m_lastIsProgress = progress;
    while (m_lines.size() > kMaxKeptLines)
        m_lines.pop_front();
    if (m_onProgress)
        m_onProgress({m_packageId, line, DetectStage(line)});
}

} // namespace updates
