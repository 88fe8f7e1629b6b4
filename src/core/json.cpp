#include "core/json.h"

namespace core {

Result<Json> ParseJson(std::string_view text) {
    bool tooDeep = false;
    auto limitDepth = [&tooDeep](int depth, Json::parse_event_t event, Json& /*parsed*/) {
        // `depth` counts the containers around the event, so the outermost one opens at 0.
        bool const opens =
            event == Json::parse_event_t::array_start || event == Json::parse_event_t::object_start;
        tooDeep = tooDeep || (opens && depth >= kMaxNestingDepth);
        return !tooDeep;
    };
    Json value = Json::parse(text.begin(), text.end(), limitDepth, /*allow_exceptions=*/false);
    if (tooDeep)
        return Error("JSON nested more than " + std::to_string(kMaxNestingDepth) + " levels deep");
    if (value.is_discarded())
        return Error("invalid JSON");
    return value;
}

std::string DumpJson(Json const& value, int indent) {
    return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

} // namespace core
