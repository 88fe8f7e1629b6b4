// Records of the storage tools: a node of a size tree, a drive's capacity or a saved tree, and one folder's
// growth between two saved trees.
#pragma once

#include "core/codec.h"
#include "core/time.h"

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace models {

// One node of a storage tree. A leaf has no `children` key at all; the remark texts are left out when
// empty. Encoding and decoding recurse once per level, so trees are kept well below the JSON depth limit
// (each level is two: the node and its list of children).
struct StorageItem {
    std::string scanWarning; // omitted when empty
    std::int64_t skippedItems = 0;
    std::string path;
    std::string name;
    std::int64_t sizeBytes = 0;
    bool isDir = false;
    bool isHidden = false;
    bool isSystem = false;
    bool isReparse = false;
    std::int64_t fileCount = 0;
    std::int64_t dirCount = 0;
    core::Timestamp lastModified;
    std::vector<StorageItem> children; // omitted when empty
    std::string attribution;           // omitted when empty

    static constexpr auto kFields = std::tuple{
        core::field("scanWarning", &StorageItem::scanWarning, core::FieldFlags::OmitEmpty),
        core::field("skippedItems", &StorageItem::skippedItems),
        core::field("path", &StorageItem::path),
        core::field("name", &StorageItem::name),
        core::field("sizeBytes", &StorageItem::sizeBytes),
        core::field("isDir", &StorageItem::isDir),
        core::field("isHidden", &StorageItem::isHidden),
        core::field("isSystem", &StorageItem::isSystem),
        core::field("isReparse", &StorageItem::isReparse),
        core::field("fileCount", &StorageItem::fileCount),
        core::field("dirCount", &StorageItem::dirCount),
        core::field("lastModified", &StorageItem::lastModified),
        core::field("children", &StorageItem::children, core::FieldFlags::OmitEmpty),
        core::field("attribution", &StorageItem::attribution, core::FieldFlags::OmitEmpty),
    };

    friend bool operator==(StorageItem const&, StorageItem const&) = default;
};

// A drive's capacity (id and root path are the drive root, no time, no tree) or a saved size tree (free and
// used are 0). `rootNode` is null for a drive.
struct StorageSnapshot {
    std::string id;
    core::Timestamp timestamp;
    std::string rootPath;
    std::int64_t totalBytes = 0;
    std::int64_t freeBytes = 0;
    std::int64_t usedBytes = 0;
    std::optional<StorageItem> rootNode;

    static constexpr auto kFields = std::tuple{
        core::field("id", &StorageSnapshot::id),
        core::field("timestamp", &StorageSnapshot::timestamp),
        core::field("rootPath", &StorageSnapshot::rootPath),
        core::field("totalBytes", &StorageSnapshot::totalBytes),
        core::field("freeBytes", &StorageSnapshot::freeBytes),
        core::field("usedBytes", &StorageSnapshot::usedBytes),
        core::field("rootNode", &StorageSnapshot::rootNode),
    };

    friend bool operator==(StorageSnapshot const&, StorageSnapshot const&) = default;
};

// One folder that grew between an older and a newer snapshot.
struct GrowthDelta {
    std::string path;
    std::int64_t oldSizeBytes = 0;
    std::int64_t newSizeBytes = 0;
    std::int64_t deltaBytes = 0;
    double percentageGrowth = 0; // 100 when the folder was not there before
    std::string attribution;
    bool isInvestigation = false;

    static constexpr auto kFields = std::tuple{
        core::field("path", &GrowthDelta::path),
        core::field("oldSizeBytes", &GrowthDelta::oldSizeBytes),
        core::field("newSizeBytes", &GrowthDelta::newSizeBytes),
        core::field("deltaBytes", &GrowthDelta::deltaBytes),
        core::field("percentageGrowth", &GrowthDelta::percentageGrowth),
        core::field("attribution", &GrowthDelta::attribution),
        core::field("isInvestigation", &GrowthDelta::isInvestigation),
    };

    friend bool operator==(GrowthDelta const&, GrowthDelta const&) = default;
};

// The explorer's running figures, readable at any moment of a scan; after it ends they keep its totals
// with `running` false.
struct StorageScanProgress {
    bool running = false;
    core::Timestamp startedAt;
    std::int64_t elapsedMs = 0;
    std::int64_t files = 0;
    std::int64_t folders = 0;
    std::int64_t bytes = 0;
    std::int64_t skipped = 0;
    std::string currentPath;

    static constexpr auto kFields = std::tuple{
        core::field("running", &StorageScanProgress::running),
        core::field("startedAt", &StorageScanProgress::startedAt),
        core::field("elapsedMs", &StorageScanProgress::elapsedMs),
        core::field("files", &StorageScanProgress::files),
        core::field("folders", &StorageScanProgress::folders),
        core::field("bytes", &StorageScanProgress::bytes),
        core::field("skipped", &StorageScanProgress::skipped),
        core::field("currentPath", &StorageScanProgress::currentPath),
    };

    friend bool operator==(StorageScanProgress const&, StorageScanProgress const&) = default;
};

// One row of the largest-file list.
struct LargestFileInfo {
    std::string path;
    std::string name;
    std::int64_t sizeBytes = 0;
    std::string formattedSize;
    std::string category;
    std::string extension; // lower case with the dot; empty when the name has none
    core::Timestamp modifiedAt;

    static constexpr auto kFields = std::tuple{
        core::field("path", &LargestFileInfo::path),
        core::field("name", &LargestFileInfo::name),
        core::field("sizeBytes", &LargestFileInfo::sizeBytes),
        core::field("formattedSize", &LargestFileInfo::formattedSize),
        core::field("category", &LargestFileInfo::category),
        core::field("extension", &LargestFileInfo::extension),
        core::field("modifiedAt", &LargestFileInfo::modifiedAt),
    };

    friend bool operator==(LargestFileInfo const&, LargestFileInfo const&) = default;
};

struct DuplicateCandidate {
    std::string path;
    std::string name;
    std::int64_t sizeBytes = 0;
    core::Timestamp lastModified;

    static constexpr auto kFields = std::tuple{
        core::field("path", &DuplicateCandidate::path),
        core::field("name", &DuplicateCandidate::name),
        core::field("sizeBytes", &DuplicateCandidate::sizeBytes),
        core::field("lastModified", &DuplicateCandidate::lastModified),
    };

    friend bool operator==(DuplicateCandidate const&, DuplicateCandidate const&) = default;
};

// Files of one size and one content, oldest first.
struct DuplicateCandidateGroup {
    std::string groupId; // the first 12 hexadecimal digits of the content hash
    std::int64_t sizeBytes = 0;
    std::vector<DuplicateCandidate> candidates;
    std::string attribution;

    static constexpr auto kFields = std::tuple{
        core::field("groupId", &DuplicateCandidateGroup::groupId),
        core::field("sizeBytes", &DuplicateCandidateGroup::sizeBytes),
        core::field("candidates", &DuplicateCandidateGroup::candidates),
        core::field("attribution", &DuplicateCandidateGroup::attribution),
    };

    friend bool operator==(DuplicateCandidateGroup const&, DuplicateCandidateGroup const&) = default;
};

// The duplicate finder's answer: the groups, and how many files it left unread because their content lives
// online only (reading one would download it).
struct DuplicateSearchResult {
    std::vector<DuplicateCandidateGroup> groups;
    std::int64_t onlineOnlySkipped = 0;

    static constexpr auto kFields = std::tuple{
        core::field("groups", &DuplicateSearchResult::groups),
        core::field("onlineOnlySkipped", &DuplicateSearchResult::onlineOnlySkipped),
    };

    friend bool operator==(DuplicateSearchResult const&, DuplicateSearchResult const&) = default;
};

struct EmptyFolderInfo {
    std::string path;
    std::string parentPath;
    std::string folderName;

    static constexpr auto kFields = std::tuple{
        core::field("path", &EmptyFolderInfo::path),
        core::field("parentPath", &EmptyFolderInfo::parentPath),
        core::field("folderName", &EmptyFolderInfo::folderName),
    };

    friend bool operator==(EmptyFolderInfo const&, EmptyFolderInfo const&) = default;
};

// One row of the saved-snapshot list.
struct StorageSnapshotSummary {
    std::string id;
    std::string label; // the id
    core::Timestamp timestamp;
    std::string rootPath;
    std::int64_t sizeBytes = 0;
    std::int64_t fileCount = 0;

    static constexpr auto kFields = std::tuple{
        core::field("id", &StorageSnapshotSummary::id),
        core::field("label", &StorageSnapshotSummary::label),
        core::field("timestamp", &StorageSnapshotSummary::timestamp),
        core::field("rootPath", &StorageSnapshotSummary::rootPath),
        core::field("sizeBytes", &StorageSnapshotSummary::sizeBytes),
        core::field("fileCount", &StorageSnapshotSummary::fileCount),
    };

    friend bool operator==(StorageSnapshotSummary const&, StorageSnapshotSummary const&) = default;
};

} // namespace models

template <>
struct core::JsonCodec<models::StorageItem> : core::RecordCodec<models::StorageItem> {};
template <>
struct core::JsonCodec<models::StorageSnapshot> : core::RecordCodec<models::StorageSnapshot> {};
template <>
struct core::JsonCodec<models::GrowthDelta> : core::RecordCodec<models::GrowthDelta> {};
template <>
struct core::JsonCodec<models::StorageScanProgress> : core::RecordCodec<models::StorageScanProgress> {};
template <>
struct core::JsonCodec<models::LargestFileInfo> : core::RecordCodec<models::LargestFileInfo> {};
template <>
struct core::JsonCodec<models::DuplicateCandidate> : core::RecordCodec<models::DuplicateCandidate> {};
template <>
struct core::JsonCodec<models::DuplicateCandidateGroup> : core::RecordCodec<models::DuplicateCandidateGroup> {
};
template <>
struct core::JsonCodec<models::DuplicateSearchResult> : core::RecordCodec<models::DuplicateSearchResult> {};
template <>
struct core::JsonCodec<models::EmptyFolderInfo> : core::RecordCodec<models::EmptyFolderInfo> {};
template <>
struct core::JsonCodec<models::StorageSnapshotSummary> : core::RecordCodec<models::StorageSnapshotSummary> {};

// Compiled once, in storage.cpp.
extern template struct core::RecordCodec<models::StorageItem>;
extern template struct core::RecordCodec<models::StorageSnapshot>;
extern template struct core::RecordCodec<models::GrowthDelta>;
extern template struct core::RecordCodec<models::StorageScanProgress>;
extern template struct core::RecordCodec<models::LargestFileInfo>;
extern template struct core::RecordCodec<models::DuplicateCandidate>;
extern template struct core::RecordCodec<models::DuplicateCandidateGroup>;
extern template struct core::RecordCodec<models::DuplicateSearchResult>;
extern template struct core::RecordCodec<models::EmptyFolderInfo>;
extern template struct core::RecordCodec<models::StorageSnapshotSummary>;
