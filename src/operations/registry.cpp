#include "operations/registry.h"

namespace operations {

void Registry::Add(std::string name, Policy policy, bool retired, Handler handler) {
    if (m_slots.contains(name)) {
        m_duplicates.push_back(std::move(name));
        return;
    }
    m_slots.emplace(std::move(name), Slot{std::move(handler), policy, retired});
}

void Registry::Retire(std::string_view name, std::string sentence) {
    Add(std::string(name), Policy::Free(), true,
        [sentence = std::move(sentence)](core::Json const&) -> core::Result<core::Json> {
            return core::Error(sentence);
        });
}

std::optional<core::Error> Registry::Admit(Policy policy, std::optional<Lease>& lease) const {
    if (!policy.TakesGate() && policy.RecordingRefusal().empty())
        return std::nullopt;
    // A table built without a gate cannot honour the policy; refusing is the only safe answer.
    if (m_gate == nullptr)
        return core::Error("the maintenance gate is unavailable");
    if (!policy.RecordingRefusal().empty() && m_gate->IsRecordingActive())
        return core::Error(std::string(policy.RecordingRefusal()));
    if (policy.TakesGate()) {
        auto begun = m_gate->BeginMaintenance();
        if (!begun)
            return std::move(begun).error();
        lease.emplace(std::move(*begun));
    }
    return std::nullopt;
}

core::Result<core::Json> Registry::Call(std::string_view name, core::Json const& params) const {
    auto const found = m_slots.find(name);
    if (found == m_slots.end())
        return core::Error("unknown operation: " + std::string(name));
    return found->second.handler(params);
}

std::vector<Registry::Entry> Registry::Entries() const {
    std::vector<Entry> entries;
    entries.reserve(m_slots.size());
    for (auto const& [name, slot] : m_slots)
        entries.push_back(Entry{name, slot.policy, slot.retired});
    return entries;
}

std::vector<std::string> Registry::Names() const {
    std::vector<std::string> names;
    names.reserve(m_slots.size());
    for (auto const& [name, slot] : m_slots)
        names.push_back(name);
    return names;
}

core::Json Registry::Describe() const {
    core::Json list = core::Json::array();
    for (auto const& entry : Entries()) {
        core::Json refusal = entry.policy.RecordingRefusal().empty()
                                 ? core::Json(nullptr)
                                 : core::Json(std::string(entry.policy.RecordingRefusal()));
        list.push_back(core::Json::object({{"name", entry.name},
                                           {"gated", entry.policy.TakesGate()},
                                           {"refusedWhileRecording", std::move(refusal)},
                                           {"retired", entry.retired}}));
    }
    return list;
}

} // namespace operations
