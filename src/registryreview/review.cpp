/*
 * Decides, for each scanned registry reference, which file it names, whether that file exists and
 * whether the reference may be cleaned. InspectReference drives the flow. It gives the entry an id
 * from its key and value name, and turns the command into a path with FileTarget (DirectTarget for
 * sign-in commands). Where 32-bit programs read the value, it maps that path into their view. It
 * then looks the path up through FileLookup's cache. A missing target is marked cleanable only
 * when AllowedCleanup accepts the category, location and value, and the target's drive is present.
 * LocateValue maps the scanned key text back to a hive, path and registry view.
 */
#include "registryreview/review.h"

#include "core/ids.h"
#include "core/text.h"
#include "core/winpath.h"
#include "startup/knowledge.h"

#include <array>
#include <cctype>

namespace registryreview {
namespace {

using core::winpath::EqualFold;
using models::RegistryReviewEntry;

// Key paths below the hive root, compared without case. WOW6432Node forms are first mapped to
// these native paths, except SharedDLLs, which lists both forms.
constexpr std::string_view kRunPath = R"(Software\Microsoft\Windows\CurrentVersion\Run)";
constexpr std::string_view kAppPathsPath = R"(Software\Microsoft\Windows\CurrentVersion\App Paths)";
constexpr std::string_view kUninstallPath = R"(Software\Microsoft\Windows\CurrentVersion\Uninstall)";
constexpr std::string_view kFontsPath = R"(Software\Microsoft\Windows NT\CurrentVersion\Fonts)";
constexpr std::string_view kSharedDllsPath = R"(Software\Microsoft\Windows\CurrentVersion\SharedDLLs)";
constexpr std::string_view kSharedDlls32Path =
    R"(Software\WOW6432Node\Microsoft\Windows\CurrentVersion\SharedDLLs)";
constexpr std::string_view kOnlyExplicitPaths =
    "Only explicit local file paths are checked; commands and relative paths require investigation.";

// The same six characters as std::isspace in the C locale, without depending on the current
// locale.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// The size test comes first, so substr can never return a prefix shorter than the one compared.
bool StartsWithFold(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualFold(text.substr(0, prefix.size()), prefix);
}

// Replaces the first occurrence of `from` (ignoring case) with `to`.
std::string ReplaceFirstFold(std::string_view text, std::string_view from, std::string_view to) {
    std::string const folded = core::winpath::FoldCase(text);
    std::size_t const at = folded.find(core::winpath::FoldCase(from));
    if (at == std::string::npos)
        return std::string(text);
    return std::string(text.substr(0, at)) + std::string(to) + std::string(text.substr(at + from.size()));
}

bool ExtensionIn(std::string_view path, std::initializer_list<std::string_view> allowed) {
    // The extension is lowered before an exact comparison, so every candidate must be written in
    // lower case with its dot.
    std::string const ext = core::AsciiLower(core::winpath::Ext(path));
    for (std::string_view candidate : allowed) {
        if (ext == candidate)
            return true;
    }
    return false;
}

// ",\s*-?\d+\s*$" at the end of an icon reference: the icon index.
std::string_view WithoutIconIndex(std::string_view text) {
    std::size_t end = text.size();
    while (end > 0 && IsSpace(text[end - 1]))
        --end;
    std::size_t digits = end;
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(text[digits - 1])) != 0)
        --digits;
    // With no digits at the end there is no index. For example, C:\a,b.exe ends in a letter and
    // keeps its comma.
    if (digits == end)
        return text;
    std::size_t at = digits;
    if (at > 0 && text[at - 1] == '-')
        --at;
    while (at > 0 && IsSpace(text[at - 1]))
        --at;
    // Only a comma may come before the optional minus and the spaces. For example, C:\App\app.exe,
    // -3 loses ", -3", while a bare 42 stays unchanged because nothing precedes it.
    if (at == 0 || text[at - 1] != ',')
        return text;
    return text.substr(0, at - 1);
}

// One component below a fixed key path: not empty, no separators, not "." or "..".
bool SingleComponentBelow(std::string_view path, std::string_view base) {
    // The length test leaves at least one character after the base and its backslash. For example,
    // App Paths\tool.exe gives the rest tool.exe and is accepted, while App Paths\a\b is refused.
    if (path.size() <= base.size() + 1 || !StartsWithFold(path, base) || path[base.size()] != '\\')
        return false;
    std::string_view const rest = path.substr(base.size() + 1);
    return rest.find_first_of("\\/") == std::string_view::npos && rest != "." && rest != "..";
}

bool IsClassId(std::string_view text) {
    // {8-4-4-4-12} hexadecimal digits.
    static constexpr std::array<std::size_t, 4> kDashes = {9, 14, 19, 24};
    // 38 characters are two braces, 32 hexadecimal digits and four dashes. Counting the opening
    // brace as 0, the dashes sit at 9, 14, 19 and 24.
    if (text.size() != 38 || text.front() != '{' || text.back() != '}')
        return false;
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
        bool const dash = i == kDashes[0] || i == kDashes[1] || i == kDashes[2] || i == kDashes[3];
        if (dash ? text[i] != '-' : std::isxdigit(static_cast<unsigned char>(text[i])) == 0)
            return false;
    }
    return true;
}

bool IsUnsigned32(std::string_view text) {
    // At most ten digits keeps the sum inside 64 bits before the range test. For example,
    // 4294967295 passes and 4294967296 fails. Signs, spaces and empty text are refused, and
    // leading zeros are accepted.
    if (text.empty() || text.size() > 10)
        return false;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value <= 0xFFFFFFFFu;
}

// What a 32-bit program means by `command`: the Program Files variables name the (x86) folders.
std::string ThirtyTwoBitCommand(platform::IEnvironment& environment, std::string_view command) {
    std::string text(command);
    struct Swap {
        std::string_view variable;
        std::string_view x86;
    };
    // Only the first occurrence of each variable is replaced, and only when the environment
    // defines the (x86) name. Any other variables are left for the later Expand in FileTarget. The
    // closing percent sign keeps %ProgramFiles% from matching inside %ProgramFiles(x86)%.
    for (Swap const swap : {Swap{"%ProgramFiles%", "ProgramFiles(x86)"},
                            Swap{"%CommonProgramFiles%", "CommonProgramFiles(x86)"}}) {
        if (auto const folder = environment.Get(swap.x86))
            text = ReplaceFirstFold(text, swap.variable, *folder);
    }
    return text;
}

// The file system redirector's view of System32 for 32-bit programs.
std::string ThirtyTwoBitPath(platform::IEnvironment& environment, std::string const& path) {
    // A path inside the system directory keeps its part below that directory and moves to SysWOW64
    // beside it. For example, with C:\Windows\System32 as the system directory,
    // C:\Windows\System32\x.dll maps into C:\Windows\SysWOW64. Paths elsewhere are returned
    // unchanged.
    std::string const system = core::winpath::Clean(environment.SystemDirectory());
    if (!core::winpath::IsInside(path, system))
        return path;
    std::string const wow = core::winpath::Join(core::winpath::Parent(system), "SysWOW64");
    return core::winpath::Join(wow, path.substr(std::min(path.size(), system.size())));
}

} // namespace

std::string ReferenceId(platform::ICrypto& crypto, std::string_view key, std::string_view valueName) {
    // Only the key is lowered, and the value name keeps its case. The NUL between them keeps key
    // "a" with value "bc" apart from key "ab" with value "c". The same pair therefore always gives
    // the same hex id.
    std::string input = core::UnicodeLower(key);
    input.push_back('\0');
    input.append(valueName);
    auto const digest = crypto.Sha256(input);
    return core::ToHex(digest);
}

// Scope and key prefix must agree. Both machine scopes open the 64-bit view, so a 32-bit location
// has to be spelled out in the path itself, as in the WOW6432Node forms the cleanup rules accept.
core::Result<ValueLocation> LocateValue(RegistryReviewEntry const& entry) {
    ValueLocation location;
    if (entry.scope == kScopeUser && StartsWithFold(entry.key, kUserRoot)) {
        location.hive = platform::Hive::CurrentUser;
        location.path = entry.key.substr(kUserRoot.size());
        location.view = platform::RegView::Default;
        return location;
    }
    if ((entry.scope == kScopeMachine || entry.scope == kScopeMachine32) &&
        StartsWithFold(entry.key, kMachineRoot)) {
        location.hive = platform::Hive::LocalMachine;
        location.path = entry.key.substr(kMachineRoot.size());
        location.view = platform::RegView::Registry64;
        return location;
    }
    return core::Error("registry scope and location do not match");
}

core::Result<std::string> FileTarget(platform::IEnvironment& environment, std::string_view command,
                                     std::string_view category) {
    // A sign-in command holds arguments after its program; only the program is the target.
    if (category == kCategoryStartup)
        return DirectTarget(environment, command);
    // Every other category needs one whole local path after expansion. For example, an uninstall
    // icon "C:\App\app.exe",0 is trimmed, loses its index and its quotes, and becomes
    // C:\App\app.exe.
    std::string const expanded = environment.Expand(command);
    std::string_view text = Trim(expanded);
    if (category == kCategoryUninstallIcons)
        text = Trim(WithoutIconIndex(text));
    if (!text.empty() && text.front() == '"') {
        if (text.size() < 2 || text.back() != '"')
            return core::Error("Not a complete quoted file path.");
        text = text.substr(1, text.size() - 2);
    }
    // The view is given length 6 so the set includes the NUL; a plain literal would end before it.
    // A colon past the drive is refused, as in C:\a.exe:x. A comma is refused too, so an icon
    // index survives only where it was cut off above.
    bool const forbidden = text.find_first_of(std::string_view("\r\n\"%,\0", 6)) != std::string_view::npos ||
                           (text.size() > 2 && text.find(':', 2) != std::string_view::npos);
    if (!core::winpath::IsAbs(text) || text.starts_with("\\\\") || text.starts_with("//") || forbidden)
        return core::Error(std::string(kOnlyExplicitPaths));
    if (!ExtensionIn(text, {".exe", ".dll", ".ico", ".com", ".ocx", ".ttf", ".ttc", ".otf", ".fon"}))
        return core::Error("Unrecognized file reference; requires investigation.");
    // App Paths must name a program, so .dll, .ico and font files are refused there.
    if (category == kCategoryAppPaths && !ExtensionIn(text, {".exe", ".com"}))
        return core::Error("Application path is not an executable.");
    return core::winpath::Clean(text);
}

core::Result<std::string> DirectTarget(platform::IEnvironment& environment, std::string_view command) {
    std::string const expanded = environment.Expand(command);
    std::string_view const text = Trim(expanded);
    std::string_view path;
    // A quoted program ends at the next quote, and any arguments after it are ignored.
    if (!text.empty() && text.front() == '"') {
        std::size_t const close = text.find('"', 1);
        if (close == std::string_view::npos)
            return core::Error("The quoted command is incomplete.");
        path = text.substr(1, close - 1);
    } else {
        constexpr std::string_view kNotDirect =
            "This is not a direct local executable path. It may use a launcher or Windows command.";
        // An unquoted program must start with a drive letter, a colon and a backslash. It ends at
        // the first .exe or .com that is followed by a space or the end of the text. For example,
        // C:\Tools\app.exe --min gives C:\Tools\app.exe.
        if (text.size() < 3 || std::isalpha(static_cast<unsigned char>(text[0])) == 0 || text[1] != ':' ||
            text[2] != '\\')
            return core::Error(std::string(kNotDirect));
        std::size_t end = std::string_view::npos;
        for (std::size_t i = 3; i < text.size(); ++i) {
            char const c = text[i];
            if (c == '"' || c == '\r' || c == '\n')
                break;
            // Fewer than four characters remain, so no extension can start here.
            if (i + 4 > text.size())
                break;
            std::string const ext = core::AsciiLower(text.substr(i, 4));
            if ((ext == ".exe" || ext == ".com") && (i + 4 == text.size() || IsSpace(text[i + 4]))) {
                end = i + 4;
                break;
            }
        }
        if (end == std::string_view::npos)
            return core::Error(std::string(kNotDirect));
        path = text.substr(0, end);
        // For example, C:\Program Files\x.exe is found, but it is refused here.
        if (path.find(' ') != std::string_view::npos)
            return core::Error("Unquoted executable path contains spaces; its meaning depends on Windows "
                               "command parsing.");
    }
    // These checks apply to the quoted form too, whose text could be relative, a UNC path or hold
    // unexpanded variables.
    if (!core::winpath::IsAbs(path) || path.starts_with("\\\\") || path.starts_with("//") ||
        path.find_first_of("%\r\n") != std::string_view::npos)
        return core::Error("Only explicit local executable paths are checked.");
    if (!ExtensionIn(path, {".exe", ".com"}))
        return core::Error("This entry uses a document, script or launcher instead of a direct executable.");
    return core::winpath::Clean(path);
}

// An entry counts as read by 32-bit programs when its scope is machine-32, or when it is a
// SharedDLLs value under a WOW6432Node key.
bool ReadByThirtyTwoBitPrograms(RegistryReviewEntry const& entry) {
    if (entry.scope == kScopeMachine32)
        return true;
    return entry.category == kCategorySharedDlls &&
           core::winpath::FoldCase(entry.key).find(core::winpath::FoldCase("\\WOW6432Node\\")) !=
               std::string::npos;
}

core::Result<void> AllowedCleanup(platform::IEnvironment& environment, RegistryReviewEntry const& entry) {
    auto location = LocateValue(entry);
    if (!location)
        return std::move(location).error();
    // These characters are refused because the key is written between brackets on its own line in
    // the .reg export, so they would break that file. The view with length 5 includes the NUL.
    if (entry.key.find_first_of(std::string_view("\r\n[]\0", 5)) != std::string::npos ||
        entry.valueName.find('\0') != std::string::npos)
        return core::Error("invalid registry reference");
    std::string const& path = location->path;

    // A shared DLL entry needs a machine scope and a DWORD value. Its value name is the file path
    // itself, its count must be unsigned 32-bit decimal, and its target must resolve to a .dll.
    if (entry.category == kCategorySharedDlls) {
        if (entry.scope == kScopeUser || entry.valueType != platform::kRegDword ||
            entry.command != entry.valueName)
            return core::Error("unsupported shared DLL reference");
        if (!EqualFold(path, kSharedDllsPath) && !EqualFold(path, kSharedDlls32Path))
            return core::Error("unsupported shared DLL location");
        if (!IsUnsigned32(entry.valueData))
            return core::Error("invalid shared DLL count");
        auto const target = FileTarget(environment, entry.command, entry.category);
        if (!target || !ExtensionIn(*target, {".dll"}))
            return core::Error("shared DLL target is ambiguous");
        return core::Ok();
    }
    // Every other category takes string values only.
    if (entry.valueType != platform::kRegSz && entry.valueType != platform::kRegExpandSz)
        return core::Error("unsupported registry value type");

    std::string const native = ReplaceFirstFold(path, "Software\\WOW6432Node\\", "Software\\");
    if (entry.category == kCategoryFonts) {
        // Fonts are compared on the path as read, so only the native Fonts key qualifies, and only
        // for a named value. A bare file name such as arial.ttf is not absolute and fails
        // FileTarget.
        if (EqualFold(path, kFontsPath) && !entry.valueName.empty()) {
            auto const target = FileTarget(environment, entry.command, entry.category);
            if (target && ExtensionIn(*target, {".ttf", ".ttc", ".otf", ".fon"}))
                return core::Ok();
        }
    } else if (entry.category == kCategoryStartup) {
        // The native or WOW6432Node Run key with a non-blank name. Commands that startup knowledge
        // marks as crucial are refused even though their target is missing.
        if (EqualFold(native, kRunPath) && !Trim(entry.valueName).empty()) {
            if (startup::GetContextForCommand(entry.valueName, entry.command).isCrucial)
                return core::Error("protected Windows/security startup reference");
            return core::Ok();
        }
    } else if (entry.category == kCategoryCom) {
        // The second replacement covers Software\Classes\WOW6432Node, while the first already
        // mapped Software\WOW6432Node\Classes. Only the default value of CLSID\{class
        // id}\InprocServer32 qualifies, and its target must be a .dll or .ocx.
        std::string const classes =
            ReplaceFirstFold(native, "Software\\Classes\\WOW6432Node\\", "Software\\Classes\\");
        constexpr std::string_view kPrefix = R"(Software\Classes\CLSID\)";
        constexpr std::string_view kSuffix = R"(\InprocServer32)";
        if (classes.size() == kPrefix.size() + 38 + kSuffix.size() && StartsWithFold(classes, kPrefix) &&
            EqualFold(std::string_view(classes).substr(kPrefix.size() + 38), kSuffix) &&
            IsClassId(std::string_view(classes).substr(kPrefix.size(), 38)) && entry.valueName.empty()) {
            auto const target = FileTarget(environment, entry.command, entry.category);
            if (target && ExtensionIn(*target, {".dll", ".ocx"}))
                return core::Ok();
        }
    } else if (entry.category == kCategoryUninstallIcons) {
        // The uninstall rule takes DisplayIcon of a single product subkey, and the App Paths rule
        // takes the default value of a single subkey.
        if (SingleComponentBelow(native, kUninstallPath) && entry.valueName == "DisplayIcon")
            return core::Ok();
    } else if (entry.category == kCategoryAppPaths) {
        if (SingleComponentBelow(native, kAppPathsPath) && entry.valueName.empty())
            return core::Ok();
    }
    return core::Error("this category or location is investigation only");
}

FileLookup::Status FileLookup::Look(std::string const& path) {
    // The cache key is the cleaned, case-folded path, so spellings that differ only in case share
    // one result. Failures are cached as well and are kept for the lookup's whole life.
    std::string const key = core::winpath::FoldCase(core::winpath::Clean(path));
    {
        std::lock_guard lock(m_mutex);
        if (auto found = m_cache.find(key); found != m_cache.end())
            return found->second;
    }
    // The lock is released during Lstat, so two threads may check the same path at once. emplace
    // then keeps whichever result was stored first.
    Status status;
    auto info = m_files.Lstat(path);
    if (info)
        status.kind = info->isDir ? Kind::Folder : Kind::File;
    else if (platform::IsMissing(info.error()))
        status.kind = Kind::Missing;
    else {
        status.kind = Kind::Failed;
        status.error = info.error().text;
    }
    std::lock_guard lock(m_mutex);
    m_cache.emplace(key, status);
    return status;
}

bool FileLookup::AvailableDrive(std::string_view path) {
    std::string_view const volume = core::winpath::VolumeName(path);
    // Only drive-letter volumes qualify, so UNC paths return false. For example, a target
    // E:\app.exe on a drive that is not present fails the root lookup and stays investigation
    // only.
    if (volume.size() != 2 || volume[1] != ':' || std::isalpha(static_cast<unsigned char>(volume[0])) == 0)
        return false;
    return Look(std::string(volume) + "\\").kind == Kind::Folder;
}

void InspectReference(platform::ICrypto& crypto, FileLookup& lookup, RegistryReviewEntry& entry) {
    platform::IEnvironment& environment = lookup.Environment();
    // Every derived field is reset first, and each return below sets detail, so nothing from an
    // earlier inspection remains.
    entry.id = ReferenceId(crypto, entry.key, entry.valueName);
    entry.status = std::string(kStatusReview);
    entry.cleanable = false;
    entry.requiresElevation = entry.scope != kScopeUser;
    entry.target.clear();

    bool const wow = ReadByThirtyTwoBitPrograms(entry);
    std::string const command = wow ? ThirtyTwoBitCommand(environment, entry.command) : entry.command;
    auto target = FileTarget(environment, command, entry.category);
    if (!target) {
        entry.detail = target.error().Message();
        return;
    }
    entry.target = wow ? ThirtyTwoBitPath(environment, *target) : *target;
    FileLookup::Status status = lookup.Look(entry.target);
    if (wow && status.kind == FileLookup::Kind::Missing) {
        // A 32-bit program's path may also name the native file (a path written without a redirected
        // folder, or through a variable both views share): missing only when absent in both places.
        auto native = FileTarget(environment, entry.command, entry.category);
        // The native path is looked up only when it differs from the 32-bit one already checked.
        if (native && !EqualFold(*native, entry.target))
            status = lookup.Look(*native);
    }
    switch (status.kind) {
    case FileLookup::Kind::Missing:
        entry.status = std::string(kStatusMissing);
        entry.detail = std::string(kMissingDetail);
        // Cleanable needs both the category rule and a present drive. Otherwise the
        // investigation-only note is appended to the missing detail.
        entry.cleanable =
            static_cast<bool>(AllowedCleanup(environment, entry)) && lookup.AvailableDrive(entry.target);
        if (!entry.cleanable)
            entry.detail += kInvestigationOnly;
        return;
    case FileLookup::Kind::Failed:
        entry.detail = "Target could not be inspected: " + status.error;
        return;
    case FileLookup::Kind::Folder:
        entry.detail = std::string(kFolderDetail);
        return;
    case FileLookup::Kind::File:
        entry.status = std::string(kStatusPresent);
        entry.detail = std::string(kPresentDetail);
        return;
    }
}

} // namespace registryreview
