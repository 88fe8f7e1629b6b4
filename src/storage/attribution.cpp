/*
 * Maps a directory path to one of a fixed set of human-readable ownership labels, such as Windows
 * parts, game launchers, browsers, runtimes and user folders, and also supplies file extension
 * categories and readable byte sizes. AttributeIndex normalizes a path to lower case with forward
 * slashes and hands it to Classify, which tries rules in a fixed order and returns the index of
 * the first match. AttributionText turns that index back into a label, and AttributeDirectory
 * chains the two steps. The index is what callers store, so kTexts and the rule order in Classify
 * must change together.
 */
#include "storage/attribution.h"

#include "core/text.h"
#include "core/winpath.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <initializer_list>

namespace storage {
namespace {

// The texts in rule order; the index of a text is what nodes keep.
constexpr std::array<std::string_view, 59> kTexts = {
    "Windows Operating System Core",        // 0
    "Windows Recycle Bin",                  // 1
    "System Restore & Shadow Copies",       // 2
    "Windows Recovery Environment",         // 3
    "OneDrive Sync Temp Cache",             // 4
    "Microsoft Office Local Install Cache", // 5
    "Windows Performance Diagnostics",      // 6
    "Windows Update Delivery Cache",        // 7
    "Windows Component Store (WinSxS)",     // 8
    "Windows System Temp",                  // 9
    "Application Crash Dumps",              // 10
    "Windows Update / Installer Cache",     // 11
    "Installed 64-bit Applications",        // 12
    "Installed 32-bit Applications",        // 13
    "Shared Application Data",              // 14
    "User Accounts & Profiles",             // 15
    "Local Application Data",               // 16
    "Roaming Application Settings",         // 17
    "Low-Integrity Application Data",       // 18
    "User Temporary Files",                 // 19
    "Xbox & Game Pass Library",             // 20
    "Riot Games & Vanguard",                // 21
    "Steam Download Staging",               // 22
    "Steam Shader Pre-caching",             // 23
    "Steam Games & Client",                 // 24
    "Epic Games Library / Cache",           // 25
    "GOG Galaxy Games",                     // 26
    "Ubisoft Connect Games",                // 27
    "Battle.net Client & Games",            // 28
    "EA App / Origin Games",                // 29
    "PC Games Library",                     // 30
    "NVIDIA Shader Cache",                  // 31
    "AMD Shader Cache",                     // 32
    "Discord Media Cache",                  // 33
    "Spotify Offline Cache",                // 34
    "Google Chrome Cache",                  // 35
    "Microsoft Edge Cache",                 // 36
    "Google Chrome Browser",                // 37
    "Microsoft Edge Browser",               // 38
    "Mozilla Firefox Browser",              // 39
    "Discord Communications",               // 40
    "Spotify Music Streaming",              // 41
    "Adobe Creative Cloud & Apps",          // 42
    "PHP Web Server / Runtime",             // 43
    "Mono / .NET Runtime",                  // 44
    "Python Runtime & Packages",            // 45
    "Node.js JavaScript Runtime",           // 46
    "VS Code Workspace & Extensions",       // 47
    "Cursor AI Editor",                     // 48
    "Rust Toolchain & Cargo Crates",        // 49
    "Docker Containers & Images",           // 50
    "Hardware Drivers & Cache",             // 51
    "User Downloads Folder",                // 52
    "User Desktop Folder",                  // 53
    "User Documents Folder",                // 54
    "User Pictures & Photos",               // 55
    "User Videos & Screen Captures",        // 56
    "User Music & Audio",                   // 57
    "Unclassified",                         // 58
};

// Plain substring test; both sides are expected to be lower case already.
bool Contains(std::string_view p, std::string_view part) {
    return p.find(part) != std::string_view::npos;
}
bool ContainsAny(std::string_view p, std::initializer_list<std::string_view> parts) {
    return std::any_of(parts.begin(), parts.end(), [&](std::string_view part) { return Contains(p, part); });
}

// A generated identifier's shape: a GUID, a hash, an installer's package folder.
bool LooksGenerated(std::string_view base) {
    // The base name is lower-cased before it gets here, so only 0-9 and a-f count as hex digits. A
    // 32-character GUID without braces, such as 3f2a…, has a length of 32 and passes.
    if (base.size() < 20 || base.size() > 40)
        return false;
    return std::all_of(base.begin(), base.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == '-' || c == '_';
    });
}

// p is the lower-cased path with '/' separators and b is its lower-cased last component. Order
// matters: specific rules sit before broader ones. For example, "/steam/steamapps/downloading" is
// tested before "/steam", and "c:/users/x/appdata/local/temp" does not end with "/appdata/local",
// so it falls through to index 19.
AttributionIndex Classify(std::string_view p, std::string_view b) {
    if (p.ends_with("/windows") || p == "c:/windows")
        return 0;
    if (p.ends_with("/$recycle.bin") || p == "c:/$recycle.bin" || b == "$recycle.bin")
        return 1;
    if (p.ends_with("/system volume information") || b == "system volume information")
        return 2;
    if (p.ends_with("/recovery") || b == "recovery")
        return 3;
    if (p.ends_with("/onedrivetemp") || b == "onedrivetemp")
        return 4;
    if (p.ends_with("/msocache") || b == "msocache")
        return 5;
    if (p.ends_with("/perflogs") || b == "perflogs")
        return 6;
    if (Contains(p, "/windows/softwaredistribution/download"))
        return 7;
    if (Contains(p, "/windows/winsxs"))
        return 8;
    if (Contains(p, "/windows/temp"))
        return 9;
    if (Contains(p, "/appdata/local/crashdumps"))
        return 10;
    // A generated-looking folder name anywhere outside the earlier Windows rules is labeled as
    // installer cache, even under Program Files or a user folder.
    if (LooksGenerated(b))
        return 11;
    if (p.ends_with("/program files"))
        return 12;
    if (p.ends_with("/program files (x86)"))
        return 13;
    if (p.ends_with("/programdata"))
        return 14;
    if (p.ends_with("/users"))
        return 15;
    if (p.ends_with("/appdata/local"))
        return 16;
    if (p.ends_with("/appdata/roaming"))
        return 17;
    if (p.ends_with("/appdata/locallow"))
        return 18;
    if (Contains(p, "/appdata/local/temp"))
        return 19;
    if (p.ends_with("/xboxgames") || Contains(p, "/xboxgames/"))
        return 20;
    if (p.ends_with("/riot games") || Contains(p, "/riot games/"))
        return 21;
    if (Contains(p, "/steam/steamapps/downloading"))
        return 22;
    if (Contains(p, "/steam/steamapps/shadercache"))
        return 23;
    if (Contains(p, "/steam"))
        return 24;
    if (Contains(p, "/epic games"))
        return 25;
    if (ContainsAny(p, {"/gog galaxy", "/gog games"}))
        return 26;
    if (Contains(p, "/ubisoft"))
        return 27;
    if (Contains(p, "/battle.net"))
        return 28;
    if (ContainsAny(p, {"/electronic arts", "/ea games", "/origin"}))
        return 29;
    // Only a folder whose own name is "games" gets the generic library label. Paths beneath it are
    // classified by the later rules or fall to Unclassified.
    if (p.ends_with("/games"))
        return 30;
    if (ContainsAny(p, {"/appdata/local/nvidia/dxcache", "/appdata/local/nvidia/glcache"}))
        return 31;
    if (ContainsAny(
            p, {"/appdata/local/amd/dx9cache", "/appdata/local/amd/dx11cache", "/appdata/local/amd/dxcache"}))
        return 32;
    if (ContainsAny(p, {"/appdata/local/discord/cache", "/appdata/roaming/discord/cache"}))
        return 33;
    if (ContainsAny(p, {"/appdata/local/spotify/data", "/appdata/local/spotify/storage"}))
        return 34;
    // The word "cache" may occur anywhere in the path, such as "cache", "code cache" or "gpucache"
    // inside a profile. Other Chrome folders fall to index 37.
    if (Contains(p, "/appdata/local/google/chrome/user data") && Contains(p, "cache"))
        return 35;
    if (Contains(p, "/appdata/local/microsoft/edge/user data") && Contains(p, "cache"))
        return 36;
    if (Contains(p, "/google/chrome"))
        return 37;
    if (Contains(p, "/microsoft/edge"))
        return 38;
    if (Contains(p, "/mozilla/firefox"))
        return 39;
    if (Contains(p, "/discord"))
        return 40;
    if (Contains(p, "/spotify"))
        return 41;
    if (Contains(p, "/adobe"))
        return 42;
    if (p.ends_with("/php") || Contains(p, "/php/"))
        return 43;
    if (b == "mono" || p.starts_with("/mono"))
        return 44;
    if (Contains(p, "/python"))
        return 45;
    if (p.ends_with("/node") || Contains(p, "/nodejs"))
        return 46;
    if (ContainsAny(p, {"/.vscode", "/vscode"}))
        return 47;
    if (ContainsAny(p, {"/.cursor", "/cursor"}))
        return 48;
    if (ContainsAny(p, {"/.cargo", "/.rustup"}))
        return 49;
    if (Contains(p, "/docker"))
        return 50;
    // These substrings also match deeper paths that contain the vendor names. The NVIDIA and AMD
    // shader caches are caught earlier by more specific rules.
    if (ContainsAny(p, {"/intel", "/amd", "/nvidia"}))
        return 51;
    if (p.ends_with("/downloads"))
        return 52;
    if (p.ends_with("/desktop"))
        return 53;
    if (p.ends_with("/documents"))
        return 54;
    if (p.ends_with("/pictures"))
        return 55;
    if (p.ends_with("/videos"))
        return 56;
    if (p.ends_with("/music"))
        return 57;
    return 58;
}

struct Category {
    std::string_view name;
    std::initializer_list<std::string_view> extensions;
};

} // namespace

AttributionIndex AttributeIndex(std::string_view path) {
    // Cleaning happens before lowering, and the base is taken from the cleaned path. For example,
    // "C:\Users\x\AppData\Local\Temp" becomes p "c:/users/x/appdata/local/temp" with b "temp",
    // which yields 19.
    std::string const cleaned = core::winpath::Clean(path);
    std::string p = core::AsciiLower(cleaned);
    std::replace(p.begin(), p.end(), '\\', '/');
    std::string const b = core::AsciiLower(core::winpath::Base(cleaned));
    return Classify(p, b);
}

std::string_view AttributionText(AttributionIndex index) {
    // An index beyond the table reads as the last text, "Unclassified".
    return index < kTexts.size() ? kTexts[index] : kTexts.back();
}

std::string AttributeDirectory(std::string_view path) {
    return std::string(AttributionText(AttributeIndex(path)));
}

std::string CategorizeFileExtension(std::string_view extension) {
    // Each row pads its list to 17 entries with empty views. The empty-extension check below is
    // what keeps an empty extension from matching that padding.
    static constexpr std::array<std::pair<std::string_view, std::array<std::string_view, 17>>, 6>
        kCategories = {{
            {"Archive", {".7z", ".bz2", ".cab", ".gz", ".rar", ".tar", ".xz", ".zip"}},
            {"Video / Media",
             {".aac", ".avi", ".flac", ".flv", ".m4v", ".mkv", ".mov", ".mp3", ".mp4", ".ts", ".wav", ".webm",
              ".wmv"}},
            {"Database / Backup", {".bak", ".db", ".dmp", ".ost", ".pst", ".sql", ".sqlite", ".sqlite3"}},
            {"Disk Image / VM", {".esd", ".img", ".iso", ".qcow2", ".vdi", ".vhd", ".vhdx", ".vmdk", ".wim"}},
            {"Installer / Binary", {".appx", ".bin", ".exe", ".msi", ".msix"}},
            {"Game Asset",
             {".assets", ".ba2", ".bik", ".bsa", ".bsp", ".bundle", ".cas", ".forge", ".pak", ".pck",
              ".psarc", ".resource", ".rpf", ".unity3d", ".usm", ".vpk", ".wad"}},
        }};
    if (extension.empty())
        return "Other";
    for (auto const& [name, extensions] : kCategories) {
        // The match is exact and case-sensitive, including the dot, so ".mp4" is "Video / Media"
        // while ".MP4" or "mp4" is "Other".
        if (std::find(extensions.begin(), extensions.end(), extension) != extensions.end())
            return std::string(name);
    }
    return "Other";
}

std::string FormatSize(std::int64_t bytes) {
    // Values under 1024, negative ones included, are printed as whole bytes, such as "-5 B" or
    // "1023 B".
    if (bytes < 1024)
        return std::to_string(bytes) + " B";
    static constexpr std::string_view kUnits = "KMGTPE";
    double value = static_cast<double>(bytes);
    std::size_t k = 0;
    // The loop divides at least once because bytes is at least 1024 here. It stops at six steps,
    // and the largest int64 value needs exactly six.
    while (value / 1024.0 >= 1.0 && k < kUnits.size()) {
        value /= 1024.0;
        ++k;
    }
    char text[48];
    // The unit is picked by the division count: 1536 takes one step to 1.5 and prints "1.50 KB",
    // and 1048576 takes two steps and prints "1.00 MB".
    std::snprintf(text, sizeof text, "%.2f %cB", value, kUnits[k - 1]);
    return text;
}

} // namespace storage
