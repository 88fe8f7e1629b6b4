// The things a cleanup finds on a PC, placed where the cleanup rules look on this particular PC (its own
// TEMP, LOCALAPPDATA, APPDATA and WINDIR): temporary files, crash dumps, application and shader caches,
// recycle-bin items in Windows' own "$R"/"$I" form, and running programs that hold a rule back. Used by
// tests and by the demo seed. Not thread-safe, like PcBuilder, whose Status() reports a failed step.
#pragma once

#include "platform/sim/builder.h"
#include "platform/sim/pc.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace demo {

using platform::WinPath;
using platform::sim::FileOptions;
using platform::sim::Pc;
using platform::sim::PcBuilder;

// Caches with a rule of their own, each at the first target folder of that rule.
enum class CacheKind {
    Discord,     // %APPDATA%\discord\Cache (held back while discord.exe runs)
    DiscordCode, // %APPDATA%\discord\Code Cache
    Spotify,     // %LOCALAPPDATA%\Spotify\Data (held back while spotify.exe runs)
    Chrome,      // %LOCALAPPDATA%\Google\Chrome\User Data\Default\Cache (chrome.exe)
    DirectX,     // %LOCALAPPDATA%\D3DSCache
    Thumbnails,  // %LOCALAPPDATA%\Microsoft\Windows\Explorer
    NvidiaDx,    // %LOCALAPPDATA%\NVIDIA\DXCache (troubleshooting only)
    NvidiaGl,    // %LOCALAPPDATA%\NVIDIA\GLCache (troubleshooting only)
    AmdDx,       // %LOCALAPPDATA%\AMD\DxCache (troubleshooting only)
};

class CleanupSeed {
public:
    CleanupSeed(Pc& pc, PcBuilder& builder);

    WinPath const& UserTemp() const { return m_userTemp; }
    WinPath const& WindowsTemp() const { return m_windowsTemp; }
    WinPath CrashDumps() const;
    WinPath Cache(CacheKind kind) const;
    // The user's recycle-bin folder on a drive ("C:\$Recycle.Bin\S-1-5-21-...").
    WinPath RecycleBin(char drive = 'C') const;

    // Sparse files of the given size at a path relative to the folder (sub-folders are made); each
    // returns the full path.
    WinPath UserTempFile(std::string_view relative, std::uint64_t sizeBytes, FileOptions const& options = {});
    WinPath WindowsTempFile(std::string_view relative, std::uint64_t sizeBytes);
    WinPath CrashDump(std::string_view name, std::uint64_t sizeBytes);
    WinPath CacheFile(CacheKind kind, std::string_view relative, std::uint64_t sizeBytes);
    // A deleted file as Windows keeps it: "$R<id><ext>" with the content and "$I<id><ext>" recording the
    // original path, size and deletion time. Returns the "$R" path.
    WinPath RecycledFile(std::string_view originalPath, std::uint64_t sizeBytes, char drive = 'C');
    // A deleted folder holding `fileCount` files of `fileBytes` each; one item of the bin.
    WinPath RecycledFolder(std::string_view originalPath, int fileCount, std::uint64_t fileBytes,
                           char drive = 'C');
    // Starts a program (an image under C:\Program Files) whose name a rule lists, such as "discord.exe".
    std::uint32_t RunningProgram(std::string_view exeName);

private:
    WinPath Variable(std::string_view name, WinPath fallback) const;
    std::string NextRecycleId(std::string_view originalPath);
    void RecordFile(WinPath const& recordPath, std::string_view originalPath, std::uint64_t sizeBytes);

    Pc& m_pc;
    PcBuilder& m_builder;
    WinPath m_profile;
    WinPath m_localAppData;
    WinPath m_roamingAppData;
    WinPath m_userTemp;
    WinPath m_windowsTemp;
    int m_recycled = 0;
};

} // namespace demo
