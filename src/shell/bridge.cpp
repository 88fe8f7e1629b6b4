#include "shell/bridge.h"

#include <exception>
#include <optional>

namespace shell {
namespace {

core::Json Answer(core::Json const& id, core::Result<core::Json> result) {
    core::Json answer = core::Json::object();
    answer["id"] = id;
    if (result) {
        answer["ok"] = true;
        answer["result"] = std::move(*result);
    } else {
        answer["ok"] = false;
        answer["error"] = result.error().Message();
    }
    return answer;
}

core::Error InvalidRequest(std::string_view why) {
    return core::Error("invalid request: " + std::string(why));
}

// Checks the envelope. Returns the error for a request that cannot be called; `id` is set as soon as the
// request has a usable one, so even a refusal reaches the right promise on the page.
std::optional<core::Error> CheckRequest(core::Json const& request, core::Json& id) {
    if (!request.is_object())
        return InvalidRequest("expected a JSON object");
    auto const foundId = request.find("id");
    if (foundId == request.end())
        return InvalidRequest("missing id");
    if (!foundId->is_number() && !foundId->is_string())
        return InvalidRequest("id must be a number or a text");
    id = *foundId;
    auto const method = request.find("method");
    if (method == request.end() || !method->is_string() || method->get_ref<std::string const&>().empty())
        return InvalidRequest("method must be a non-empty text");
    auto const params = request.find("params");
    if (params != request.end() && !params->is_array())
        return InvalidRequest("params must be an array");
    return std::nullopt;
}

} // namespace

std::string Bridge::Handle(std::string_view requestText) const {
    core::Json id = nullptr;
    core::Result<core::Json> result = core::Json(nullptr);
    // One place turns a stray exception into a sentence: no operation's failure may take down the transport
    // thread, and the page always gets its answer.
    try {
        auto request = core::ParseJson(requestText);
        if (!request) {
            result = InvalidRequest(request.error().Message());
        } else if (auto refused = CheckRequest(*request, id)) {
            result = std::move(*refused);
        } else {
            auto const params = request->find("params");
            result = m_registry.Call(request->at("method").get_ref<std::string const&>(),
                                     params == request->end() ? core::Json::array() : *params);
        }
    } catch (std::exception const& e) {
        result = core::Error("internal error: " + std::string(e.what()));
    } catch (...) {
        result = core::Error("internal error");
    }
    try {
        return core::DumpJson(Answer(id, std::move(result)));
    } catch (...) {
        // Only memory exhaustion gets here; a fixed answer still settles the page's call.
        return R"({"id":null,"ok":false,"error":"internal error"})";
    }
}

std::string Bridge::EventText(std::string_view event, core::Json const& data) {
    core::Json message = core::Json::object();
    message["event"] = std::string(event);
    message["data"] = data;
    return core::DumpJson(message);
}

} // namespace shell
