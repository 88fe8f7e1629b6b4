// The simulated PC's registry: one tree per stored hive, kept as JSON files (HKCU.json, HKLM.json,
// HKU.json) in the PC's registry folder and rewritten in one step after every change. Key names compare
// ignoring case and keep the case they were created with; subkeys list in name order, values in the order
// they were first set. There is one key space for both views, since the program runs as 64-bit.
// HKCR shows HKLM\SOFTWARE\Classes (the per-user classes merge is not simulated), and HKU\<user SID> is
// HKCU. Writes outside HKCU need an elevated user (5 otherwise). Thread-safe: one mutex guards it all.
#pragma once

#include "core/result.h"
#include "platform/registry.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace platform::sim {

class SimRegistry final : public IRegistry {
public:
    // Who is asking: the PC's user SID and whether the user is elevated, read on every write.
    struct User {
        std::function<std::string()> sid;
        std::function<bool()> elevated;
    };

    SimRegistry(std::string folder, User user);

    // Reads the hive files; a missing file is an empty hive.
    core::Result<void> Load();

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

    // Writes without the elevation check, for seeding a PC.
    Result<void> SetUnchecked(Hive hive, std::string_view key, std::string_view name, RegValue const& value);
    Result<void> CreateKeyUnchecked(Hive hive, std::string_view key);
    // Deletes a key with everything below it, as a program that was granted elevation does. Missing: 2.
    Result<void> DeleteTreeUnchecked(Hive hive, std::string_view key);

private:
    struct Key {
        std::string name;
        std::map<std::string, std::unique_ptr<Key>> subkeys; // by folded name: the registry's order
        std::vector<std::pair<std::string, RegValue>> values;
    };
    // A request mapped onto a stored hive.
    struct Target {
        Hive stored = Hive::CurrentUser;
        std::vector<std::string> path;
        bool writable = false;
    };

    Target Map(Hive hive, std::string_view key);
    Key* Find(Target const& target);
    Key* FindOrCreate(Target const& target);
    Key& Root(Hive stored);
    Result<void> Save(Hive stored);
    Result<void> DoSet(Target const& target, std::string_view name, RegValue const& value);
    Result<void> DoDeleteTree(Target const& target, bool elevated);

    std::string m_folder;
    User m_user;
    std::mutex m_mutex; // guards the trees and their files
    Key m_currentUser;
    Key m_localMachine;
    Key m_users;
};

} // namespace platform::sim
