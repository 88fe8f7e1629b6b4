#include "registryreview/care.h"

#include "core/codec.h"
#include "core/ids.h"
#include "core/json.h"
#include "core/winpath.h"
#include "localstore/atomic.h"
#include "localstore/data_folder.h"
#include "registryreview/review.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace registryreview {
namespace {

using models::RegistryCareBackup;
using models::RegistryReviewEntry;

constexpr std::string_view kScanAgain = "value changed; scan again";

bool SameValue(LiveValue const& live, RegistryReviewEntry const& entry) {
    std::string const& expected = entry.category == kCategorySharedDlls ? entry.valueData : entry.command;
    return live.type == entry.valueType && live.data == expected;
}

core::Result<std::uint32_t> ParseCount(std::string_view text) {
    std::uint32_t value = 0;
    auto const [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return core::Error("invalid shared DLL count: " + std::string(text.substr(0, 32)));
    return value;
}

} // namespace

bool ValidBackupId(std::string_view id) {
    return id.size() == 32 && std::all_of(id.begin(), id.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

core::Result<RegistryCareBackup> DecodeBackup(std::string_view text) {
    if (text.size() > kMaxRecordBytes)
        return core::Error("invalid recovery file");
    auto json = core::ParseJson(text);
    if (!json)
        return std::move(json).error();
    if (!json->is_object())
        return core::Error("invalid recovery file");
    return core::JsonCodec<RegistryCareBackup>::Decode(*json);
}

CareManager::CareManager(platform::Platform& platform, std::string folder)
    : m_platform(platform)
    , m_folder(std::move(folder)) {}

core::Result<std::string> CareManager::Folder() {
    if (!m_folder.empty())
        return m_folder;
    return localstore::DataPath(m_platform.environment, kRecoveryFolderName);
}

core::Result<LiveValue> CareManager::Read(RegistryReviewEntry const& entry) {
    auto location = LocateValue(entry);
    if (!location)
        return std::move(location).error();
    auto value = m_platform.registry.Query(location->hive, location->path, entry.valueName, location->view);
    if (!value)
        return core::Error(value.error().text);
    LiveValue live;
    live.type = value->type;
    if (entry.category == kCategorySharedDlls) {
        if (auto const count = value->AsDword())
            live.data = std::to_string(*count);
    } else if (auto text = value->AsString()) {
        live.data = std::move(*text);
    }
    return live;
}

core::Result<void> CareManager::Save(RegistryCareBackup const& record) {
    auto folder = Folder();
    if (!folder)
        return std::move(folder).error();
    auto written = localstore::WriteJSON(m_platform.files, m_platform.crypto,
                                         core::winpath::Join(*folder, record.id + ".json"),
                                         core::JsonCodec<RegistryCareBackup>::Encode(record));
    if (!written)
        return std::move(written).error();
    return core::Ok();
}

core::Result<RegistryCareBackup> CareManager::Clean(RegistryReviewEntry const& scanned) {
    std::lock_guard lock(m_mutex);
    if (auto allowed = AllowedCleanup(m_platform.environment, scanned); !allowed)
        return std::move(allowed).error();
    if (scanned.id != ReferenceId(m_platform.crypto, scanned.key, scanned.valueName))
        return core::Error("reference identity is invalid; scan again");
    auto live = Read(scanned);
    if (!live)
        return std::move(live).error();
    if (!SameValue(*live, scanned))
        return core::Error(std::string(kScanAgain));

    RegistryReviewEntry entry = scanned;
    FileLookup lookup(m_platform.files, m_platform.environment);
    InspectReference(m_platform.crypto, lookup, entry);
    if (entry.status != kStatusMissing || !entry.cleanable)
        return core::Error("target is present, ambiguous, protected or on an unavailable drive; scan again");

    auto const location = LocateValue(entry);
    if (auto writable = m_platform.registry.CheckWritable(location->hive, location->path, location->view);
        !writable)
        return core::Error("cannot write this reference; machine-wide values require administrator access: " +
                           writable.error().text);

    std::array<std::uint8_t, 16> random{};
    if (auto filled = m_platform.crypto.RandomBytes(random); !filled)
        return core::Error("recovery record could not be saved; registry unchanged: " + filled.error().text);
    RegistryCareBackup record;
    record.id = core::HexId(random);
    auto const now = m_platform.clock.NowUnixNanos();
    record.createdAt = core::Timestamp::FromUnixNanos(now, m_platform.clock.LocalOffsetSeconds(now));
    record.entry = entry;
    record.state = std::string(kStatePrepared);
    if (auto saved = Save(record); !saved)
        return core::Error::Wrap("recovery record could not be saved; registry unchanged", saved.error());

    // Delete: the value must still hold exactly what the record keeps.
    auto again = Read(entry);
    if (!again)
        return std::move(again).error();
    if (!SameValue(*again, entry))
        return core::Error(std::string(kScanAgain));
    if (auto deleted =
            m_platform.registry.DeleteValue(location->hive, location->path, entry.valueName, location->view);
        !deleted)
        return core::Error(deleted.error().text);

    record.state = std::string(kStateCleaned);
    if (auto saved = Save(record); !saved)
        return core::Error::Wrap("value cleaned; original recovery record is retained but its completion "
                                 "status could not be saved",
                                 saved.error());
    return record;
}

core::Result<RegistryCareBackup> CareManager::ReadBackup(std::string const& id) {
    if (!ValidBackupId(id))
        return core::Error("invalid recovery ID");
    auto folderPath = Folder();
    if (!folderPath)
        return std::move(folderPath).error();
    auto folder = m_platform.files.OpenFolder(*folderPath);
    if (!folder)
        return core::Error(folder.error().text);
    std::string const name = id + ".json";
    auto info = (*folder)->Stat(name);
    if (!info)
        return core::Error(info.error().text);
    if (info->isDir || info->IsReparsePoint() || info->sizeBytes > kMaxRecordBytes)
        return core::Error("invalid recovery file");
    auto reader = (*folder)->OpenRead(name);
    if (!reader)
        return core::Error(reader.error().text);
    // Read through the handle and stop past the limit, so a file swapped or grown after the check is
    // refused too.
    std::string text;
    std::array<char, 65536> buffer{};
    while (true) {
        auto got = (*reader)->Read(buffer);
        if (!got)
            return core::Error(got.error().text);
        if (*got == 0)
            break;
        text.append(buffer.data(), *got);
        if (text.size() > kMaxRecordBytes)
            return core::Error("invalid recovery file");
    }
    auto record = DecodeBackup(text);
    if (!record)
        return std::move(record).error();
    if (record->id != id ||
        record->entry.id != ReferenceId(m_platform.crypto, record->entry.key, record->entry.valueName))
        return core::Error("recovery identity mismatch");
    if (auto allowed = AllowedCleanup(m_platform.environment, record->entry); !allowed)
        return std::move(allowed).error();
    if (record->state != kStatePrepared && record->state != kStateCleaned && record->state != kStateRestored)
        return core::Error("invalid recovery state");
    return std::move(*record);
}

core::Result<std::vector<RegistryCareBackup>> CareManager::List() {
    std::lock_guard lock(m_mutex);
    auto folder = Folder();
    if (!folder)
        return std::move(folder).error();
    std::vector<std::string> ids;
    auto listed = m_platform.files.ListDir(*folder, [&](platform::FileInfo const& info) {
        if (info.name.size() > 5 && core::winpath::EqualFold(info.name.substr(info.name.size() - 5), ".json"))
            ids.push_back(info.name.substr(0, info.name.size() - 5));
        return true;
    });
    std::vector<RegistryCareBackup> records;
    if (!listed) {
        if (platform::IsMissing(listed.error()))
            return records;
        return core::Error(listed.error().text);
    }
    for (std::string const& id : ids) {
        auto record = ReadBackup(id);
        if (!record)
            return core::Error::Wrap("a recovery record cannot be read; no records removed", record.error());
        records.push_back(std::move(*record));
    }
    std::stable_sort(
        records.begin(), records.end(),
        [](RegistryCareBackup const& a, RegistryCareBackup const& b) { return a.createdAt > b.createdAt; });
    return records;
}

core::Result<RegistryCareBackup> CareManager::Restore(std::string const& id) {
    std::lock_guard lock(m_mutex);
    auto record = ReadBackup(id);
    if (!record)
        return std::move(record).error();
    if (record->state == kStateRestored)
        return core::Error("record is already restored");
    RegistryReviewEntry const& entry = record->entry;
    auto location = LocateValue(entry);
    if (!location)
        return std::move(location).error();
    platform::IRegistry& registry = m_platform.registry;
    auto live = registry.Query(location->hive, location->path, entry.valueName, location->view);
    if (live) {
        auto current = Read(entry);
        if (!current || !SameValue(*current, entry))
            return core::Error("destination now contains another value; nothing overwritten");
    } else if (platform::IsMissing(live.error())) {
        platform::RegValue value;
        if (entry.valueType == platform::kRegDword) {
            auto count = ParseCount(entry.valueData);
            if (!count)
                return std::move(count).error();
            value = platform::RegValue::Dword(*count);
        } else if (entry.valueType == platform::kRegExpandSz) {
            value = platform::RegValue::ExpandString(entry.command);
        } else {
            value = platform::RegValue::String(entry.command);
        }
        if (auto created = registry.CreateKey(location->hive, location->path, location->view); !created)
            return core::Error(created.error().text);
        auto check = registry.Query(location->hive, location->path, entry.valueName, location->view);
        if (check)
            return core::Error("destination value already exists; nothing overwritten");
        if (!platform::IsMissing(check.error()))
            return core::Error(check.error().text);
        if (auto set = registry.Set(location->hive, location->path, entry.valueName, value, location->view);
            !set)
            return core::Error(set.error().text);
    } else {
        return core::Error(live.error().text);
    }
    record->state = std::string(kStateRestored);
    if (auto saved = Save(*record); !saved)
        return core::Error::Wrap("original value is present; recovery status could not be saved",
                                 saved.error());
    return std::move(*record);
}

core::Result<std::string> CareManager::Export(std::string const& id) {
    std::lock_guard lock(m_mutex);
    auto record = ReadBackup(id);
    if (!record)
        return std::move(record).error();
    return ExportBytes(record->entry);
}

core::Result<void> StartupCare::CleanMissing(std::string const& name, std::string const& command) {
    if (name.find_first_not_of(" \t\r\n") == std::string::npos)
        return core::Error("default registry values cannot be cleaned");
    auto report = m_scanner.Scan();
    if (!report)
        return std::move(report).error();
    auto const found = std::find_if(report->entries.begin(), report->entries.end(),
                                    [&](RegistryReviewEntry const& entry) { return entry.name == name; });
    if (found == report->entries.end())
        return core::Error("entry is no longer present; scan again");
    if (found->command != command || found->status != kStatusMissing)
        return core::Error("entry changed or is no longer missing; scan again");
    FileLookup lookup(m_platform.files, m_platform.environment);
    if (!lookup.AvailableDrive(found->target))
        return core::Error("target drive is unavailable; reconnect it before reviewing this entry");
    models::StartupEntry entry;
    entry.name = name;
    entry.command = command;
    entry.location = std::string(startup::kLocationUserRun);
    entry.enabled = true;
    return m_entries.ToggleStartupEntry(false, entry);
}

core::Result<void> StartupCare::RestoreCleaned(std::string const& name, std::string const& command) {
    if (name.find_first_not_of(" \t\r\n") == std::string::npos)
        return core::Error("default values cannot be restored");
    auto value = m_platform.registry.Query(platform::Hive::CurrentUser, startup::kRunDisabledKey, name,
                                           platform::RegView::Default);
    if (!value)
        return core::Error(value.error().text);
    if (value->AsString() != command)
        return core::Error("backup changed; review it in Startup & background");
    models::StartupEntry entry;
    entry.name = name;
    entry.command = command;
    entry.location = std::string(startup::kLocationUserRun);
    return m_entries.ToggleStartupEntry(true, entry);
}

} // namespace registryreview
