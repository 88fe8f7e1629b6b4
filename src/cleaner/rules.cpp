#include "cleaner/rules.h"

#include "core/text.h"
#include "core/winpath.h"

#include <algorithm>

namespace cleaner {
namespace {

using models::CleanRule;

std::string JoinAll(std::string base, std::initializer_list<std::string_view> elements) {
    for (std::string_view const element : elements)
        base = core::winpath::Join(base, element);
    return base;
}

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// Matches a class starting after '[' at pattern[i]; advances i past ']'. nullopt: malformed.
std::optional<bool> MatchClass(std::string_view pattern, std::size_t& i, char c) {
    bool negated = false;
    if (i < pattern.size() && (pattern[i] == '^' || pattern[i] == '!')) {
        negated = true;
        ++i;
    }
    bool matched = false;
    bool first = true;
    while (i < pattern.size() && (pattern[i] != ']' || first)) {
        first = false;
        char low = pattern[i];
        if (low == '\\') {
            if (++i >= pattern.size())
                return std::nullopt;
            low = pattern[i];
        }
        ++i;
        char high = low;
        if (i + 1 < pattern.size() && pattern[i] == '-' && pattern[i + 1] != ']') {
            high = pattern[i + 1];
            if (high == '\\') {
                if (i + 2 >= pattern.size())
                    return std::nullopt;
                high = pattern[i + 2];
                ++i;
            }
            i += 2;
            if (high < low)
                return std::nullopt;
        }
        if (c >= low && c <= high)
            matched = true;
    }
    if (i >= pattern.size())
        return std::nullopt;
    ++i; // ']'
    return matched != negated;
}

// Checks that the rest of the pattern is well formed, so that an early mismatch still reports a malformed
// pattern as matching nothing.
bool WellFormed(std::string_view pattern) {
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '\\') {
            if (++i >= pattern.size())
                return false;
        } else if (pattern[i] == '[') {
            std::size_t j = i + 1;
            if (!MatchClass(pattern, j, 'a'))
                return false;
            i = j - 1;
        }
    }
    return true;
}

bool MatchFrom(std::string_view pattern, std::size_t pi, std::string_view name, std::size_t ni) {
    while (pi < pattern.size()) {
        char const p = pattern[pi];
        if (p == '*') {
            // Collapse runs of stars, then try every split that does not cross a separator.
            while (pi < pattern.size() && pattern[pi] == '*')
                ++pi;
            if (pi == pattern.size())
                return name.substr(ni).find_first_of("\\/") == std::string_view::npos;
            for (std::size_t k = ni; k <= name.size(); ++k) {
                if (MatchFrom(pattern, pi, name, k))
                    return true;
                if (k < name.size() && IsSeparator(name[k]))
                    break;
            }
            return false;
        }
        if (ni >= name.size())
            return false;
        if (p == '?') {
            if (IsSeparator(name[ni]))
                return false;
            ++pi;
            ++ni;
        } else if (p == '[') {
            std::size_t i = pi + 1;
            auto matched = MatchClass(pattern, i, name[ni]);
            if (!matched || !*matched || IsSeparator(name[ni]))
                return false;
            pi = i;
            ++ni;
        } else {
            char literal = p;
            if (p == '\\') {
                if (pi + 1 >= pattern.size())
                    return false;
                literal = pattern[++pi];
            }
            if (literal != name[ni])
                return false;
            ++pi;
            ++ni;
        }
    }
    return ni == name.size();
}

} // namespace

std::optional<bool> MatchPattern(std::string_view pattern, std::string_view name) {
    if (!WellFormed(pattern))
        return std::nullopt;
    return MatchFrom(pattern, 0, name, 0);
}

namespace {

// `text` in ASCII lower case, copied into `buffer` only when it has an upper-case letter: the check runs
// once per file of a folder of thousands, whose names and patterns are mostly lower case already.
std::string_view Lowered(std::string_view text, std::string& buffer) {
    if (std::none_of(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'Z'; }))
        return text;
    buffer = core::AsciiLower(text);
    return buffer;
}

} // namespace

bool IsFileExcluded(std::string_view name, std::vector<std::string> const& patterns) {
    std::string nameBuffer;
    std::string patternBuffer;
    std::string_view const lowerName = Lowered(name, nameBuffer);
    for (auto const& pattern : patterns) {
        std::string_view const lowerPattern = Lowered(pattern, patternBuffer);
        if (MatchPattern(lowerPattern, lowerName).value_or(false))
            return true;
        if (lowerPattern.size() >= 1 && lowerPattern.front() == '*' && lowerPattern.back() == '*') {
            std::size_t const first = lowerPattern.find_first_not_of('*');
            if (first == std::string_view::npos)
                continue; // "*" and "**" already matched as patterns
            std::size_t const last = lowerPattern.find_last_not_of('*');
            if (lowerName.find(lowerPattern.substr(first, last - first + 1)) != std::string_view::npos)
                return true;
        }
    }
    return false;
}

PathRoots ResolveRoots(platform::IEnvironment& environment) {
    PathRoots roots;
    auto const profile = environment.Get("USERPROFILE").value_or(std::string());
    roots.localAppData = environment.Get("LOCALAPPDATA").value_or(JoinAll(profile, {"AppData", "Local"}));
    roots.roamingAppData = environment.Get("APPDATA").value_or(JoinAll(profile, {"AppData", "Roaming"}));
    roots.temp = environment.Get("TEMP").value_or(core::winpath::Join(roots.localAppData, "Temp"));
    roots.windows = environment.Get("WINDIR").value_or(R"(C:\Windows)");
    return roots;
}

std::vector<CleanRule> GetStandardCleanRules(platform::IEnvironment& environment) {
    PathRoots const r = ResolveRoots(environment);
    using L = std::vector<std::string>;
    auto const browserExcludes = L{"Cookies*", "Login Data*", "History*", "Bookmarks*"};
    std::vector<CleanRule> rules;
    rules.push_back(CleanRule{
        .id = "user_temp",
        .name = "User Temporary Files",
        .description = "Temporary runtime files created by applications. Safe to remove; open files in use "
                       "are skipped automatically.",
        .category = std::string(models::kCategoryTempFiles),
        .targetPaths = L{r.temp},
        .excludePatterns = L{"*.lock", "kelmira*"},
        .supportsQuarantine = true,
    });
    rules.push_back(CleanRule{
        .id = "crash_dumps",
        .name = "Application Crash Dumps",
        .description = "Diagnostic memory dump files (.dmp) created by Windows Error Reporting after "
                       "application crashes.",
        .category = std::string(models::kCategoryCrashDumps),
        .targetPaths = L{JoinAll(r.localAppData, {"CrashDumps"})},
        .supportsQuarantine = true,
    });
    rules.push_back(CleanRule{
        .id = "discord_cache",
        .name = "Discord Media Cache",
        .description = "Cached images and media thumbnails downloaded by Discord. Login credentials and "
                       "settings are preserved.",
        .category = std::string(models::kCategoryAppCache),
        .targetPaths = L{JoinAll(r.roamingAppData, {"discord", "Cache"}),
                         JoinAll(r.roamingAppData, {"discord", "Code Cache"})},
        .excludePatterns = L{"*.ldb", "MANIFEST*"},
        .supportsQuarantine = true,
        .associatedProcessNames = L{"discord.exe"},
    });
    rules.push_back(CleanRule{
        .id = "spotify_cache",
        .name = "Spotify Stream Cache",
        .description =
            "Cached audio streams and album art. Downloaded offline songs for offline mode are preserved.",
        .category = std::string(models::kCategoryAppCache),
        .targetPaths = L{JoinAll(r.localAppData, {"Spotify", "Data"})},
        .excludePatterns = L{"Storage*"},
        .supportsQuarantine = true,
        .associatedProcessNames = L{"spotify.exe"},
    });
    rules.push_back(CleanRule{
        .id = "chrome_cache",
        .name = "Google Chrome Cached Content",
        .description = "Temporary HTTP cache and script bytecode. Preserves cookies, sessions, passwords, "
                       "history, and bookmarks.",
        .category = std::string(models::kCategoryAppCache),
        .targetPaths = L{JoinAll(r.localAppData, {"Google", "Chrome", "User Data", "Default", "Cache"}),
                         JoinAll(r.localAppData, {"Google", "Chrome", "User Data", "Default", "Code Cache"})},
        .excludePatterns = browserExcludes,
        .supportsQuarantine = true,
        .associatedProcessNames = L{"chrome.exe"},
    });
    rules.push_back(CleanRule{
        .id = "edge_cache",
        .name = "Microsoft Edge Cached Content",
        .description = "Temporary web assets and bytecode cache. Preserves cookies, sessions, passwords, "
                       "history, and bookmarks.",
        .category = std::string(models::kCategoryAppCache),
        .targetPaths =
            L{JoinAll(r.localAppData, {"Microsoft", "Edge", "User Data", "Default", "Cache"}),
              JoinAll(r.localAppData, {"Microsoft", "Edge", "User Data", "Default", "Code Cache"})},
        .excludePatterns = browserExcludes,
        .supportsQuarantine = true,
        .associatedProcessNames = L{"msedge.exe"},
    });
    rules.push_back(CleanRule{
        .id = "windows_temp",
        .name = "Windows System Temporary Files",
        .description = "System-level temp directory. Requires elevated administrator permissions to clean.",
        .category = std::string(models::kCategoryTempFiles),
        .targetPaths = L{JoinAll(r.windows, {"Temp"})},
        .excludePatterns = L{"*.lock"},
        .requiresElevation = true,
    });
    rules.push_back(CleanRule{
        .id = "explorer_thumbnails",
        .name = "Windows Explorer Thumbnail Cache",
        .description =
            "Cached icon and photo thumbnail databases. Safe to remove; Windows rebuilds them on demand.",
        .category = std::string(models::kCategoryTempFiles),
        .targetPaths = L{JoinAll(r.localAppData, {"Microsoft", "Windows", "Explorer"})},
        .excludePatterns = L{"*usrclass*", "*.dat", "*.edb"},
        .supportsQuarantine = true,
    });
    rules.push_back(CleanRule{
        .id = "directx_cache",
        .name = "DirectX Shader & API Cache",
        .description = "DirectX temporary pipeline and shader binary caches. Safe to clear.",
        .category = std::string(models::kCategoryTempFiles),
        .targetPaths = L{JoinAll(r.localAppData, {"D3DSCache"})},
        .supportsQuarantine = true,
    });
    rules.push_back(CleanRule{
        .id = "delivery_optimization",
        .name = "Delivery Optimization Cache",
        .description = "Temporary Windows Update peer-to-peer distribution files.",
        .category = std::string(models::kCategoryTempFiles),
        .targetPaths = L{JoinAll(r.windows, {"SoftwareDistribution", "DeliveryOptimization"})},
        .requiresElevation = true,
    });
    rules.push_back(CleanRule{
        .id = "recycle_bin",
        .name = "Windows Recycle Bin",
        .description = "User-deleted files in the Windows Recycle Bin across all system drives. Empties "
                       "safely and silently.",
        .category = std::string(models::kCategoryTempFiles),
    });
    rules.push_back(CleanRule{
        .id = "shader_cache_nvidia",
        .name = "NVIDIA Graphics Shader Cache",
        .description = "Precompiled DirectX/Vulkan shaders. Resetting may fix graphics glitching or stutter, "
                       "but will cause temporary shader recompilation stutters upon relaunching games.",
        .category = std::string(models::kCategoryShaderCache),
        .targetPaths =
            L{JoinAll(r.localAppData, {"NVIDIA", "DXCache"}), JoinAll(r.localAppData, {"NVIDIA", "GLCache"})},
        .supportsQuarantine = true,
        .isTroubleshootingOnly = true,
    });
    rules.push_back(CleanRule{
        .id = "shader_cache_amd",
        .name = "AMD Graphics Shader Cache",
        .description = "Precompiled graphics shaders for Radeon GPUs. Resetting will cause games to rebuild "
                       "shaders on next launch.",
        .category = std::string(models::kCategoryShaderCache),
        .targetPaths = L{JoinAll(r.localAppData, {"AMD", "DxCache"})},
        .supportsQuarantine = true,
        .isTroubleshootingOnly = true,
    });
    return rules;
}

} // namespace cleaner
