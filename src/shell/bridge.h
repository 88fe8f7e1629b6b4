// The page's protocol, the same over every transport. A request {id, method, params} (params: the
// positional arguments) gets exactly one answer, {id, ok: true, result} or {id, ok: false, error} with a
// one-sentence error; the back end pushes events as {event, data}.
#pragma once

#include "core/json.h"
#include "operations/registry.h"

#include <string>
#include <string_view>

namespace shell {

class Bridge {
public:
    // The registry must outlive the bridge; it is only read, so transports may call from many threads.
    explicit Bridge(operations::Registry const& registry)
        : m_registry(registry) {}

    // Answers one request given as JSON text with the answer's JSON text. Never throws: a malformed request
    // is answered "invalid request: ...", an operation that throws "internal error: <what>" (or "internal
    // error" for an exception that is not a std::exception). The id is echoed when the request had a
    // usable one, otherwise null. Called on transport worker threads, several at a time; an operation
    // may run for as long as it needs.
    std::string Handle(std::string_view requestText) const;

    // The JSON text of the event {event, data}.
    static std::string EventText(std::string_view event, core::Json const& data);

private:
    operations::Registry const& m_registry;
};

} // namespace shell
