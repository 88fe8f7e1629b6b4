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

} // namespace models

template <>
struct core::JsonCodec<models::StorageItem> : core::RecordCodec<models::StorageItem> {};
template <>
struct core::JsonCodec<models::StorageSnapshot> : core::RecordCodec<models::StorageSnapshot> {};
template <>
struct core::JsonCodec<models::GrowthDelta> : core::RecordCodec<models::GrowthDelta> {};

// Compiled once, in storage.cpp.
extern template struct core::RecordCodec<models::StorageItem>;
extern template struct core::RecordCodec<models::StorageSnapshot>;
extern template struct core::RecordCodec<models::GrowthDelta>;
