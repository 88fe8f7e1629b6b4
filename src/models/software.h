// An installed application as the software inventory lists it.
#pragma once

#include "core/codec.h"

#include <cstdint>
#include <string>
#include <tuple>

namespace models {

// One installed application, with its registered texts as found (the install date is not parsed).
struct InstalledApp {
    std::string name;
    std::string version;
    std::string publisher;
    std::string installDate;
    std::string installLocation;
    std::string uninstallString;
    std::int64_t estimatedSizeKb = 0;
    std::string formattedSize; // empty when the size is 0
    std::string source;

    static constexpr auto kFields = std::tuple{
        core::field("name", &InstalledApp::name),
        core::field("version", &InstalledApp::version),
        core::field("publisher", &InstalledApp::publisher),
        core::field("installDate", &InstalledApp::installDate),
        core::field("installLocation", &InstalledApp::installLocation),
        core::field("uninstallString", &InstalledApp::uninstallString),
        core::field("estimatedSizeKb", &InstalledApp::estimatedSizeKb),
        core::field("formattedSize", &InstalledApp::formattedSize),
        core::field("source", &InstalledApp::source),
    };

    friend bool operator==(InstalledApp const&, InstalledApp const&) = default;
};

} // namespace models

template <>
struct core::JsonCodec<models::InstalledApp> : core::RecordCodec<models::InstalledApp> {};

// Compiled once, in software.cpp.
extern template struct core::RecordCodec<models::InstalledApp>;
