#include "app/operation_registry.h"

namespace app {

void OperationRegistry::Add(std::string name, Handler handler) {
    if (m_handlers.contains(name)) {
        m_duplicates.push_back(std::move(name));
        return;
    }
    m_handlers.emplace(std::move(name), std::move(handler));
}

void OperationRegistry::Retire(std::string_view name, std::string sentence) {
    Add(std::string(name), [sentence = std::move(sentence)](core::Json const&) -> core::Result<core::Json> {
        return core::Error(sentence);
    });
}

core::Result<core::Json> OperationRegistry::Call(std::string_view name, core::Json const& params) const {
    auto const found = m_handlers.find(name);
    if (found == m_handlers.end())
        return core::Error("unknown operation: " + std::string(name));
    return found->second(params);
}

std::vector<std::string> OperationRegistry::Names() const {
    std::vector<std::string> names;
    names.reserve(m_handlers.size());
    for (auto const& [name, handler] : m_handlers)
        names.push_back(name);
    return names;
}

} // namespace app
