#include "baseline/changes.h"

#include "history/kinds.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace baseline {
namespace {

using operations::Policy;

// An id this long is not one this program wrote; it is shortened in the refusal.
constexpr std::size_t kMaxIdInMessage = 64;

std::size_t CountCharacters(std::string_view text) {
    std::size_t count = 0;
    for (char const c : text) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++count;
    }
    return count;
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void CivilFromDays(std::int64_t days, int& month, int& day) {
    days += 719468;
    std::int64_t const era = (days >= 0 ? days : days - 146096) / 146097;
    std::int64_t const dayOfEra = days - era * 146097;
    std::int64_t const yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    std::int64_t const dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    std::int64_t const monthIndex = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
}

std::int64_t FloorDiv(std::int64_t value, std::int64_t divisor) {
    std::int64_t quotient = value / divisor;
    if (value % divisor < 0)
        --quotient;
    return quotient;
}

} // namespace

std::string DefaultBaselineLabel(std::int64_t unixNanos, int offsetSeconds) {
    static constexpr std::array<char const*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::int64_t const local = FloorDiv(unixNanos, 1'000'000'000) + offsetSeconds;
    std::int64_t const days = FloorDiv(local, 86400);
    std::int64_t const secondOfDay = local - days * 86400;
    int month = 1;
    int day = 1;
    CivilFromDays(days, month, day);
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "Baseline %s %02d %02d:%02d", kMonths[month - 1], day,
                  static_cast<int>(secondOfDay / 3600), static_cast<int>(secondOfDay % 3600 / 60));
    return text.data();
}

ChangesOperations::ChangesOperations(Manager& manager, platform::IClock& clock, AppsReader apps,
                                     StartupReader startup, HistoryRecorder recorder)
    : m_manager(manager)
    , m_clock(clock)
    , m_apps(std::move(apps))
    , m_startup(std::move(startup))
    , m_recorder(std::move(recorder)) {}

void ChangesOperations::Register(operations::Registry& registry) {
    registry.Bind("CreateBaseline", *this, &ChangesOperations::CreateBaseline, Policy::Free());
    registry.Bind("ListBaselines", *this, &ChangesOperations::ListBaselines, Policy::Free());
    registry.Bind("CompareWithBaseline", *this, &ChangesOperations::CompareWithBaseline, Policy::Free());
}

core::Result<models::BaselineSnapshot> ChangesOperations::CreateBaseline(std::string label) {
    if (CountCharacters(label) > kMaxLabelCharacters)
        return core::Error("a baseline name has at most " + std::to_string(kMaxLabelCharacters) +
                           " characters");
    if (label.empty()) {
        std::int64_t const now = m_clock.NowUnixNanos();
        label = DefaultBaselineLabel(now, m_clock.LocalOffsetSeconds(now));
    }
    auto snapshot = m_manager.CreateBaseline(std::move(label));
    if (!snapshot)
        return snapshot;
    std::size_t const apps = snapshot->installedApps ? snapshot->installedApps->size() : 0;
    std::size_t const entries = snapshot->startupEntries ? snapshot->startupEntries->size() : 0;
    if (m_recorder)
        (void)m_recorder(history::NewEntry(
            history::kinds::BaselineCreate, history::NewId(history::kinds::BaselineCreate, m_clock),
            "Saved system baseline: '" + snapshot->label + "'",
            "Captured " + std::to_string(apps) + " installed applications and " + std::to_string(entries) +
                " startup entries"));
    return snapshot;
}

core::Result<std::vector<models::BaselineSnapshot>> ChangesOperations::ListBaselines() {
    return m_manager.ListBaselines();
}

core::Result<models::BaselineDelta> ChangesOperations::CompareWithBaseline(std::string id) {
    auto baselines = m_manager.ListBaselines();
    if (!baselines)
        return std::move(baselines).error();
    auto const found = std::find_if(baselines->begin(), baselines->end(),
                                    [&](models::BaselineSnapshot const& each) { return each.id == id; });
    if (found == baselines->end())
        return core::Error("baseline " + id.substr(0, kMaxIdInMessage) + " not found");
    auto apps = m_apps();
    if (!apps)
        return core::Error::Wrap("could not read the installed applications, so nothing was compared",
                                 apps.error());
    auto entries = m_startup();
    if (!entries)
        return core::Error::Wrap("could not read the startup entries, so nothing was compared",
                                 entries.error());
    std::int64_t const now = m_clock.NowUnixNanos();
    return Manager::CompareWithCurrent(*found, *apps, *entries,
                                       core::Timestamp::FromUnixNanos(now, m_clock.LocalOffsetSeconds(now)));
}

} // namespace baseline
