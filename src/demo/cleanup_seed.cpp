/*
 * Places cleanup targets on a simulated PC through a PcBuilder, at paths built from that PC's own
 * environment. The constructor resolves the profile, local and roaming AppData, user TEMP and
 * Windows TEMP once. Each placing method joins its argument onto one of those roots, hands the
 * path to the builder and returns it. Recycle-bin items share one counter per object, so the ids
 * they get depend on the order of calls on that object.
 */
#include "demo/cleanup_seed.h"

#include "core/winpath.h"

#include <array>

namespace demo {

using namespace platform;
using namespace platform::sim;
namespace {

namespace winpath = core::winpath;

// Appends the low `bytes` bytes of `value`, least significant first: value 2 with 8 bytes gives 02
// and seven zero bytes; with 4 bytes, bits above the 32nd are dropped.
void PutLittleEndian(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

} // namespace

CleanupSeed::CleanupSeed(Pc& pc, PcBuilder& builder)
    : m_pc(pc)
    , m_builder(builder)
    , m_profile(ProfileFolder(pc.State().userName)) {
    // The body's order matters: the TEMP fallback joins onto m_localAppData, so that line must run
    // first. m_profile is already set by the initializer list.
    m_localAppData = Variable("LOCALAPPDATA", winpath::Join(m_profile, R"(AppData\Local)"));
    m_roamingAppData = Variable("APPDATA", winpath::Join(m_profile, R"(AppData\Roaming)"));
    m_userTemp = Variable("TEMP", winpath::Join(m_localAppData, "Temp"));
    m_windowsTemp = winpath::Join(Variable("WINDIR", R"(C:\Windows)"), "Temp");
}

// Returns the first environment entry whose name matches ignoring case and whose value is
// non-empty. A variable set to "" counts as unset, so the fallback is used.
WinPath CleanupSeed::Variable(std::string_view name, WinPath fallback) const {
    return m_pc.Read([&](PcState const& state) {
        for (auto const& [key, value] : state.environment) {
            if (winpath::EqualFold(key, name) && !value.empty())
                return value;
        }
        return fallback;
    });
}

WinPath CleanupSeed::CrashDumps() const {
    return winpath::Join(m_localAppData, "CrashDumps");
}

// A value outside the enumeration matches no case and reaches the final return, giving an empty
// path.
WinPath CleanupSeed::Cache(CacheKind kind) const {
    switch (kind) {
    case CacheKind::Discord:
        return winpath::Join(m_roamingAppData, R"(discord\Cache)");
    case CacheKind::DiscordCode:
        return winpath::Join(m_roamingAppData, R"(discord\Code Cache)");
    case CacheKind::Spotify:
        return winpath::Join(m_localAppData, R"(Spotify\Data)");
    case CacheKind::Chrome:
        return winpath::Join(m_localAppData, R"(Google\Chrome\User Data\Default\Cache)");
    case CacheKind::DirectX:
        return winpath::Join(m_localAppData, "D3DSCache");
    case CacheKind::Thumbnails:
        return winpath::Join(m_localAppData, R"(Microsoft\Windows\Explorer)");
    case CacheKind::NvidiaDx:
        return winpath::Join(m_localAppData, R"(NVIDIA\DXCache)");
    case CacheKind::NvidiaGl:
        return winpath::Join(m_localAppData, R"(NVIDIA\GLCache)");
    case CacheKind::AmdDx:
        return winpath::Join(m_localAppData, R"(AMD\DxCache)");
    }
    return {};
}

WinPath CleanupSeed::RecycleBin(char drive) const {
    // Plain concatenation, not Join, so nothing is cleaned: drive 'D' gives "D:\$Recycle.Bin\"
    // followed by the PC's user SID.
    return std::string(1, drive) + R"(:\$Recycle.Bin\)" + m_pc.UserSid();
}

WinPath CleanupSeed::UserTempFile(std::string_view relative, std::uint64_t sizeBytes,
                                  FileOptions const& options) {
    WinPath const path = winpath::Join(m_userTemp, relative);
    m_builder.File(path, sizeBytes, options);
    return path;
}

WinPath CleanupSeed::WindowsTempFile(std::string_view relative, std::uint64_t sizeBytes) {
    WinPath const path = winpath::Join(m_windowsTemp, relative);
    m_builder.File(path, sizeBytes);
    return path;
}

WinPath CleanupSeed::CrashDump(std::string_view name, std::uint64_t sizeBytes) {
    WinPath const path = winpath::Join(CrashDumps(), name);
    m_builder.File(path, sizeBytes);
    return path;
}

WinPath CleanupSeed::CacheFile(CacheKind kind, std::string_view relative, std::uint64_t sizeBytes) {
    WinPath const path = winpath::Join(Cache(kind), relative);
    m_builder.File(path, sizeBytes);
    return path;
}

// Six characters as Windows names recycled items ("$RK3M2QZ.txt"): unique within the bin, never random,
// so a seeded PC is the same every time.
std::string CleanupSeed::NextRecycleId(std::string_view originalPath) {
    // Hashes the path bytes by xor-then-multiply, then adds the bumped counter times a fixed
    // constant, so recycling the same path twice gives two ids. Six base-36 digits are then taken
    // from the low end: a hash of 37 gives 'B' (37 % 36 = 1), then 'B', then four 'A's, which is
    // "BBAAAA".
    static constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::uint64_t hash = 1469598103934665603ULL;
    for (char const c : originalPath)
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    hash += static_cast<std::uint64_t>(++m_recycled) * 2654435761ULL;
    std::string id;
    for (int i = 0; i < 6; ++i) {
        id.push_back(kAlphabet[hash % kAlphabet.size()]);
        hash /= kAlphabet.size();
    }
    return id;
}

// The Windows 10 "$I" record: version 2, the size, the deletion time (FILETIME), then the original path
// as a counted UTF-16 string with its terminating null. Only ASCII paths are written by the seeds.
void CleanupSeed::RecordFile(WinPath const& recordPath, std::string_view originalPath,
                             std::uint64_t sizeBytes) {
    // Byte layout: 8 for the version, 8 for the size, 8 for the time, 4 for the character count,
    // then 2 per character. The count includes the null, so "C:\a.txt" writes 9 and the record is
    // 28 + 18 = 46 bytes.
    std::string record;
    PutLittleEndian(record, 2, 8);
    PutLittleEndian(record, sizeBytes, 8);
    PutLittleEndian(record, 133'500'000'000'000'000ULL, 8); // 2024-01-20, a fixed time for stable seeds
    PutLittleEndian(record, originalPath.size() + 1, 4);
    for (char const c : originalPath)
        PutLittleEndian(record, static_cast<unsigned char>(c), 2);
    PutLittleEndian(record, 0, 2);
    m_builder.TextFile(recordPath, record, FileOptions{kAttrHidden | kAttrSystem});
}

WinPath CleanupSeed::RecycledFile(std::string_view originalPath, std::uint64_t sizeBytes, char drive) {
    // The extension is part of the id, so "$R" and "$I" share it: "C:\x\a.txt" gives "$R<id>.txt"
    // and "$I<id>.txt".
    std::string const id = NextRecycleId(originalPath) + winpath::Ext(originalPath);
    WinPath const item = winpath::Join(RecycleBin(drive), "$R" + id);
    m_builder.File(item, sizeBytes);
    RecordFile(winpath::Join(RecycleBin(drive), "$I" + id), originalPath, sizeBytes);
    return item;
}

WinPath CleanupSeed::RecycledFolder(std::string_view originalPath, int fileCount, std::uint64_t fileBytes,
                                    char drive) {
    std::string const id = NextRecycleId(originalPath);
    WinPath const item = winpath::Join(RecycleBin(drive), "$R" + id);
    m_builder.Folder(item);
    for (int i = 0; i < fileCount; ++i)
        m_builder.File(winpath::Join(item, "file" + std::to_string(i) + ".bin"), fileBytes);
    // The record's size is the total of the files, multiplied in 64 bits: 14 files of 2 MiB record
    // 28 MiB.
    RecordFile(winpath::Join(RecycleBin(drive), "$I" + id), originalPath,
               static_cast<std::uint64_t>(fileCount) * fileBytes);
    return item;
}

std::uint32_t CleanupSeed::RunningProgram(std::string_view exeName) {
    // Takes the name up to its last dot: "game.exe" gives "C:\Program Files\game\game.exe". With
    // no dot, rfind returns npos and the whole name is used.
    std::string folder(exeName.substr(0, exeName.rfind('.')));
    WinPath const image = winpath::Join(winpath::Join(R"(C:\Program Files)", folder), exeName);
    m_builder.File(image, 4096);
    SimProcess process;
    process.imagePath = image;
    return m_builder.Process(process);
}

} // namespace demo
