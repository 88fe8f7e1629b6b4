// The rules that decide what a registry reference points at and whether it may be cleaned: target
// derivation, the reference identity, the value's location and the cleanup rules. Pure apart from the file
// look-ups of FileLookup, so the scan, the cleaning and the record check apply exactly the same rules.
#pragma once

#include "core/result.h"
#include "models/registry_review.h"
#include "platform/crypto.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/registry.h"

#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace registryreview {

inline constexpr std::string_view kCategoryStartup = "Startup";
inline constexpr std::string_view kCategoryAppPaths = "Application paths";
inline constexpr std::string_view kCategoryUninstallIcons = "Uninstall icons";
inline constexpr std::string_view kCategoryCom = "COM components";
inline constexpr std::string_view kCategorySharedDlls = "Shared DLLs";
inline constexpr std::string_view kCategoryFonts = "Fonts";

inline constexpr std::string_view kScopeUser = "HKCU";
inline constexpr std::string_view kScopeMachine = "HKLM";
inline constexpr std::string_view kScopeMachine32 = "HKLM 32-bit";

inline constexpr std::string_view kUserRoot = "HKEY_CURRENT_USER\\";
inline constexpr std::string_view kMachineRoot = "HKEY_LOCAL_MACHINE\\";

inline constexpr std::string_view kStatusReview = "review";
inline constexpr std::string_view kStatusMissing = "missing";
inline constexpr std::string_view kStatusPresent = "present";

inline constexpr std::size_t kMaxEntries = 50000;

// Where a reference's value lives.
struct ValueLocation {
    platform::Hive hive = platform::Hive::CurrentUser;
    std::string path; // below the hive
    platform::RegView view = platform::RegView::Default;
};

// The reference identity: lower-case hex SHA-256 of the lower-cased key, a NUL byte and the value name.
std::string ReferenceId(platform::ICrypto& crypto, std::string_view key, std::string_view valueName);

// The hive, path and view of an entry from its scope and key; "registry scope and location do not match"
// when they disagree.
core::Result<ValueLocation> LocateValue(models::RegistryReviewEntry const& entry);

// The file a stored value names, or the reason there is none. `environment` expands variables. Sign-in
// commands ("Startup") follow DirectTarget.
core::Result<std::string> FileTarget(platform::IEnvironment& environment, std::string_view command,
                                     std::string_view category);
// The executable a sign-in command starts directly, or the reason there is none.
core::Result<std::string> DirectTarget(platform::IEnvironment& environment, std::string_view command);

// Nothing when the entry is of a cleanable kind and place; otherwise the reason.
core::Result<void> AllowedCleanup(platform::IEnvironment& environment,
                                  models::RegistryReviewEntry const& entry);

// True when a 32-bit program reads this entry's paths: the 32-bit scope and the WOW6432Node shared DLL
// counters. For those, System32 means SysWOW64 and the Program Files variables name the (x86) folders.
bool ReadByThirtyTwoBitPrograms(models::RegistryReviewEntry const& entry);

// File look-ups for one scan or one re-check, each path asked at most once (keyed by the folded path).
class FileLookup {
public:
    enum class Kind { Missing, Failed, Folder, File };
    struct Status {
        Kind kind = Kind::Missing;
        std::string error; // for Failed
    };

    FileLookup(platform::IFileSystem& files, platform::IEnvironment& environment)
        : m_files(files)
        , m_environment(environment) {}

    Status Look(std::string const& path);
    // The drive root of `path` ("X:\") exists; only drive-letter paths qualify.
    bool AvailableDrive(std::string_view path);
    platform::IEnvironment& Environment() { return m_environment; }

private:
    platform::IFileSystem& m_files;
    platform::IEnvironment& m_environment;
    std::mutex m_mutex;
    std::map<std::string, Status> m_cache;
};

// Fills id, status, target, detail, requiresElevation and cleanable of an entry whose category, scope,
// key, value name, type and command are set.
void InspectReference(platform::ICrypto& crypto, FileLookup& lookup, models::RegistryReviewEntry& entry);

// The texts the page and tests share.
inline constexpr std::string_view kMissingDetail =
    "Referenced file not found. A moved app, disconnected drive or incomplete uninstall may explain this.";
inline constexpr std::string_view kInvestigationOnly =
    " Investigation only; this value will not be removed by Kelmira.";
inline constexpr std::string_view kPresentDetail =
    "Referenced file exists. Contents and signatures were not checked.";
inline constexpr std::string_view kFolderDetail = "The reference points to a folder, not a file.";

} // namespace registryreview
