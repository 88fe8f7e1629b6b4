// JSON on nlohmann-json, without exceptions for expected failures: parsing is bounded in depth, dumping
// never throws on text that is not valid UTF-8.
#pragma once

#include "core/result.h"

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace core {

// Insertion-ordered: keys come out in the order of a record's field table, on the page and in files.
using Json = nlohmann::ordered_json;

// nlohmann-json parses any depth, but dump() recurses, and a Windows thread has a 1 MB stack.
inline constexpr int kMaxNestingDepth = 128;

// Parses UTF-8 JSON text without throwing. Invalid UTF-8, trailing text and nesting deeper than
// kMaxNestingDepth are errors.
Result<Json> ParseJson(std::string_view text);

// Compact for the page (indent -1), two spaces for files. Text that is not valid UTF-8 (a file name read
// from a Linux folder mapped as a drive) is written with U+FFFD instead of throwing.
std::string DumpJson(Json const& value, int indent = -1);

} // namespace core
