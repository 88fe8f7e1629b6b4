// JSON on nlohmann-json, without exceptions for expected failures: parsing is bounded in depth, size and
// time, dumping never throws on text that is not valid UTF-8.
#pragma once

#include "core/result.h"

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace core {

// Insertion-ordered: keys come out in the order of a record's field table, on the page and in files.
using Json = nlohmann::ordered_json;

// nlohmann-json parses any depth, but dump() recurses, and a Windows thread has a 1 MB stack.
inline constexpr int kMaxNestingDepth = 128;
// No record has more than a few dozen keys, and no file of ours keys an object by more than a few
// hundred names; the cap keeps a hostile object from costing memory and time out of proportion.
inline constexpr std::size_t kMaxObjectKeys = 10'000;
// Values of every kind, containers included: a 16 MiB request holds at most about eight million, and a
// four-level storage snapshot of a large drive well under this.
inline constexpr std::size_t kMaxJsonValues = 4'000'000;

// Parses UTF-8 JSON text without throwing, in time linear in its length. Invalid UTF-8, trailing text,
// nesting deeper than kMaxNestingDepth, an object with more than kMaxObjectKeys keys or the same key twice,
// and more than kMaxJsonValues values are errors.
Result<Json> ParseJson(std::string_view text);

// Compact for the page (indent -1), two spaces for files. Text that is not valid UTF-8 (a file name read
// from a Linux folder mapped as a drive) is written with U+FFFD instead of throwing.
std::string DumpJson(Json const& value, int indent = -1);

// Appends `text` as a quoted JSON text, byte for byte as DumpJson writes it, without building a Json: a
// record written once per file of a large batch costs no allocation per key.
void AppendJsonString(std::string& out, std::string_view text);

} // namespace core
