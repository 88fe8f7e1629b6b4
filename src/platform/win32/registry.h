// The Win32 registry by hive and key path, with values as raw bytes and the 64-bit view on request.
#pragma once

#include "platform/registry.h"

namespace platform::win32 {

// Stateless: every call opens and closes its own key, so any thread may call any method.
class Win32Registry final : public IRegistry {
public:
    Result<bool> KeyExists(Hive hive, std::string_view key, RegView view) override;
    Result<void> CreateKey(Hive hive, std::string_view key, RegView view) override;
    Result<std::vector<std::string>> SubkeyNames(Hive hive, std::string_view key, RegView view) override;
    Result<std::vector<std::string>> ValueNames(Hive hive, std::string_view key, RegView view) override;
    Result<RegValue> Query(Hive hive, std::string_view key, std::string_view name, RegView view) override;
    Result<void> Set(Hive hive, std::string_view key, std::string_view name, RegValue const& value,
                     RegView view) override;
    Result<void> DeleteValue(Hive hive, std::string_view key, std::string_view name, RegView view) override;
    Result<void> DeleteTree(Hive hive, std::string_view key, RegView view) override;
    Result<void> CheckWritable(Hive hive, std::string_view key, RegView view) override;
};

} // namespace platform::win32
