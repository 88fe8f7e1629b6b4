#include "updates/winget_output.h"

#include "core/display_width.h"
#include "core/text.h"

#include <algorithm>
#include <optional>

namespace updates {
namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6"; // U+2026, the tool's mark of a shortened cell
constexpr std::string_view kRangeError = "could not parse a WinGet version range";
constexpr std::string_view kTruncatedError =
    "WinGet truncated a package ID or version; cannot safely use this list";
constexpr std::string_view kRowError =
    "could not parse a WinGet package row; no incomplete update list was returned";
constexpr std::string_view kHeadingsError =
    "could not recognize the WinGet update list; this parser currently requires English table headings. No "
    "up-to-date claim was made";
constexpr std::string_view kPinRowError = "cannot parse package pins; no pin restrictions were ignored";
constexpr std::string_view kPinOutputError =
    "could not read package pins; unsupported or incomplete WinGet output";

bool IsAsciiAlnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool IsWordChar(char c) {
    return IsAsciiAlnum(c) || c == '_';
}

bool IsVersionChar(char c) {
    return IsAsciiAlnum(c) || c == '.' || c == '+' || c == '_' || c == '-';
}

bool HasBlank(std::string_view text) {
    return text.find_first_of(" \t") != std::string_view::npos;
}

// Drops "ESC [ digits-and-semicolons letter" sequences and every other control character but the tab.
std::string StripControls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto const c = static_cast<unsigned char>(text[i]);
        if (c == 0x1B && i + 1 < text.size() && text[i + 1] == '[') {
            std::size_t j = i + 2;
            while (j < text.size() && ((text[j] >= '0' && text[j] <= '9') || text[j] == ';'))
                ++j;
            if (j < text.size() &&
                ((text[j] >= 'a' && text[j] <= 'z') || (text[j] >= 'A' && text[j] <= 'Z'))) {
                i = j;
                continue;
            }
        }
        if ((c < 0x20 && c != '\t') || c == 0x7F)
            continue;
        out.push_back(static_cast<char>(c));
    }
    return out;
}

std::vector<std::string_view> SplitLines(std::string_view output) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < output.size(); ++i) {
        if (output[i] != '\r' && output[i] != '\n')
            continue;
        lines.push_back(output.substr(start, i - start));
        if (output[i] == '\r' && i + 1 < output.size() && output[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < output.size())
        lines.push_back(output.substr(start));
    return lines;
}

// One column of a heading line, in display columns; `end` is npos for the last column.
struct Column {
    std::string name;
    std::size_t start = 0;
    std::size_t end = std::string::npos;
};

// The display column at which each byte offset of `line` starts (one entry per byte, plus the end).
std::vector<std::size_t> DisplayOffsets(std::string_view line) {
    std::vector<std::size_t> at(line.size() + 1, 0);
    std::size_t column = 0;
    for (core::DisplayCluster const& cluster : core::DisplayClusters(line)) {
        for (std::size_t i = 0; i < cluster.length; ++i)
            at[cluster.offset + i] = column;
        column += cluster.width;
    }
    at[line.size()] = column;
    return at;
}

// Byte offsets of `word` as a whole word (letters, digits and '_' on neither side).
std::vector<std::size_t> WholeWords(std::string_view line, std::string_view word) {
    std::vector<std::size_t> found;
    for (std::size_t at = line.find(word); at != std::string_view::npos; at = line.find(word, at + 1)) {
        bool const before = at > 0 && IsWordChar(line[at - 1]);
        bool const after = at + word.size() < line.size() && IsWordChar(line[at + word.size()]);
        if (!before && !after)
            found.push_back(at);
    }
    return found;
}

// The columns a heading line starts; fewer than three headings give none.
std::vector<Column> HeadingColumns(std::string_view line) {
    std::vector<std::pair<std::size_t, std::string>> starts;
    for (std::string_view name : {"Name", "Id", "Version", "Available", "Source"}) {
        for (std::size_t at : WholeWords(line, name))
            starts.emplace_back(at, std::string(name));
    }
    if (starts.size() < 3)
        return {};
    std::sort(starts.begin(), starts.end());
    std::vector<std::size_t> const at = DisplayOffsets(line);
    std::vector<Column> columns;
    for (std::size_t i = 0; i < starts.size(); ++i) {
        Column column;
        column.name = starts[i].second;
        column.start = at[starts[i].first];
        if (i + 1 < starts.size())
            column.end = at[starts[i + 1].first];
        columns.push_back(std::move(column));
    }
    return columns;
}

// The clusters of `row` that start inside [start, end) display columns, trimmed.
std::string CellAt(std::string_view row, std::size_t start, std::size_t end) {
    std::string cell;
    std::size_t column = 0;
    for (core::DisplayCluster const& cluster : core::DisplayClusters(row)) {
        if (column >= start && column < end)
            cell.append(row.substr(cluster.offset, cluster.length));
        column += cluster.width;
    }
    return std::string(core::Trim(cell));
}

std::optional<std::string> Cell(std::string_view row, std::vector<Column> const& columns,
                                std::string_view name) {
    for (Column const& column : columns) {
        if (column.name == name)
            return CellAt(row, column.start, column.end);
    }
    return std::nullopt;
}

bool IsFooter(std::string_view line) {
    return line.find("upgrade available") != std::string_view::npos ||
           line.find("upgrades available") != std::string_view::npos ||
           core::Trim(line).starts_with("The following packages") ||
           line.find("version numbers that cannot be determined") != std::string_view::npos;
}

bool Contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

} // namespace

bool ValidPackageId(std::string_view id) {
    if (id.empty() || id.size() > 200 || !IsAsciiAlnum(id[0]))
        return false;
    if (!std::all_of(id.begin(), id.end(), IsVersionChar))
        return false;
    return id.find('.') != std::string_view::npos;
}

bool IsVersionRange(std::string_view text) {
    std::size_t i = 0;
    if (i >= text.size() || (text[i] != '<' && text[i] != '>'))
        return false;
    ++i;
    if (i < text.size() && text[i] == '=')
        ++i;
    if (i < text.size() && text[i] == ' ')
        ++i;
    if (i >= text.size() || !IsAsciiAlnum(text[i]))
        return false;
    return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(i), text.end(), IsVersionChar);
}

std::string CleanLine(std::string_view line) {
    return std::string(core::Trim(StripControls(line)));
}

std::vector<std::string> TableLines(std::string_view output) {
    std::vector<std::string> lines;
    for (std::string_view line : SplitLines(output))
        lines.push_back(StripControls(line));
    return lines;
}

std::string CleanOutput(std::string_view output) {
    std::string out;
    for (std::string_view line : SplitLines(output)) {
        std::string cleaned = CleanLine(line);
        if (cleaned.empty())
            continue;
        if (!out.empty())
            out.push_back('\n');
        out += cleaned;
    }
    return out;
}

core::Result<std::vector<models::SoftwareUpdate>> ParseUpgradeTable(std::string_view output) {
    std::vector<models::SoftwareUpdate> listed;
    std::set<std::string> taken;
    std::vector<Column> columns;
    bool headingSeen = false;
    bool readingRows = false;
    for (std::string const& line : TableLines(output)) {
        std::string_view const trimmed = core::Trim(line);
        if (trimmed.starts_with("Name") && Contains(trimmed, "Id") && Contains(trimmed, "Available")) {
            columns = HeadingColumns(line);
            headingSeen = true;
            readingRows = false;
            continue;
        }
        if (trimmed.starts_with("---")) {
            if (columns.size() > 3)
                readingRows = true;
            continue;
        }
        if (!readingRows || trimmed.empty())
            continue;
        if (IsFooter(line)) {
            readingRows = false;
            continue;
        }
        std::string const id = Cell(line, columns, "Id").value_or("");
        std::string const name = Cell(line, columns, "Name").value_or("");
        std::string const version = Cell(line, columns, "Version").value_or("");
        std::optional<std::string> const available = Cell(line, columns, "Available");
        bool const range = IsVersionRange(version);
        if ((version.starts_with('<') || version.starts_with('>')) && !range)
            return core::Error(std::string(kRangeError));
        if (Contains(id, kEllipsis) || Contains(version, kEllipsis) ||
            Contains(available.value_or(""), kEllipsis))
            return core::Error(std::string(kTruncatedError));
        if (!ValidPackageId(id) || !available || version.empty() || (HasBlank(version) && !range) ||
            HasBlank(*available))
            return core::Error(std::string(kRowError));
        if (!taken.insert(core::AsciiLower(id)).second)
            continue;
        models::SoftwareUpdate update;
        update.id = id;
        update.name = name;
        update.currentVersion = version;
        update.latestVersion = *available;
        if (range) {
            update.isBlocked = true;
            update.blockReason = std::string(kVersionRangeReason);
        }
        listed.push_back(std::move(update));
    }
    std::string const lower = core::AsciiLower(output);
    if (headingSeen || Contains(lower, "no applicable upgrade found") ||
        Contains(lower, "no available upgrade found") || Contains(lower, "no installed package found"))
        return listed;
    return core::Error(std::string(kHeadingsError));
}

core::Result<std::set<std::string>> ParsePins(std::string_view output) {
    std::set<std::string> pins;
    if (Contains(core::AsciiLower(output), "no pins configured"))
        return pins;
    bool headingSeen = false;
    bool readingRows = false;
    std::size_t start = 0;
    std::size_t end = std::string::npos;
    for (std::string const& line : TableLines(output)) {
        std::string_view const trimmed = core::Trim(line);
        if (!readingRows) {
            std::vector<std::size_t> const words = WholeWords(line, "Id");
            if (!words.empty()) {
                std::vector<std::size_t> const at = DisplayOffsets(line);
                std::size_t const after = line.find_first_not_of(' ', words.front() + 2);
                start = at[words.front()];
                end = after == std::string::npos ? std::string::npos : at[after];
                headingSeen = true;
            } else if (headingSeen && trimmed.starts_with("---")) {
                readingRows = true;
            }
            continue;
        }
        if (trimmed.empty())
            continue;
        std::string const id = CellAt(line, start, end);
        if (!ValidPackageId(id))
            return core::Error(std::string(kPinRowError));
        pins.insert(core::AsciiLower(id));
    }
    if (!headingSeen)
        return core::Error(std::string(kPinOutputError));
    return pins;
}

core::Result<std::string> ParseInstalledVersion(std::string_view output, std::string_view id) {
    std::vector<Column> columns;
    bool readingRows = false;
    std::string const wanted = core::AsciiLower(id);
    for (std::string const& line : TableLines(output)) {
        std::string_view const trimmed = core::Trim(line);
        if (trimmed.starts_with("Name") && Contains(trimmed, "Id") && Contains(trimmed, "Version")) {
            columns = HeadingColumns(line);
            readingRows = false;
            continue;
        }
        if (trimmed.starts_with("---")) {
            if (columns.size() > 2)
                readingRows = true;
            continue;
        }
        if (!readingRows || trimmed.empty())
            continue;
        if (core::AsciiLower(Cell(line, columns, "Id").value_or("")) != wanted)
            continue;
        std::string const version = Cell(line, columns, "Version").value_or("");
        if (version.empty() || HasBlank(version) || Contains(version, kEllipsis) ||
            core::AsciiLower(version) == "unknown")
            return core::Error("installed version is unknown or truncated");
        return version;
    }
    return core::Error("exact installed package version was not found");
}

std::string DetectStage(std::string_view line) {
    std::string const lower = core::AsciiLower(line);
    auto any = [&](std::initializer_list<std::string_view> parts) {
        return std::any_of(parts.begin(), parts.end(),
                           [&](std::string_view part) { return Contains(lower, part); });
    };
    if (any({"failed", "error", "denied"}))
        return "error";
    if (any({"hash", "verif"}))
        return "verifying";
    if (any({"successfully", "completed"}))
        return "done";
    if (any({"downloading", "mb /", "%"}))
        return "downloading";
    if (any({"extract", "archive"}))
        return "extracting";
    if (any({"install", "starting package"}))
        return "installing";
    return "progress";
}

bool IsProgressLine(std::string_view line) {
    // The bar's blocks (U+2588, U+2592), or a size or percentage count, or nothing but spinner frames.
    if (Contains(line, "\xE2\x96\x88") || Contains(line, "\xE2\x96\x92"))
        return true;
    std::string const lower = core::AsciiLower(line);
    if (Contains(lower, " kb / ") || Contains(lower, " mb / ") || Contains(lower, " gb / "))
        return true;
    std::string_view const trimmed = core::Trim(line);
    if (!trimmed.empty() && trimmed.back() == '%' && trimmed.size() <= 4)
        return true;
    return !trimmed.empty() && trimmed.find_first_not_of("-\\|/ ") == std::string_view::npos;
}

} // namespace updates
