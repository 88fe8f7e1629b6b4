#include "platform/sim/registry.h"

#include "core/json.h"
#include "core/winpath.h"
#include "platform/sim/host.h"

#include <algorithm>

namespace platform::sim {
namespace {

using core::winpath::EqualFold;
using core::winpath::FoldCase;

std::vector<std::string> SplitKey(std::string_view key) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= key.size(); ++i) {
        if (i == key.size() || key[i] == '\\') {
            if (i > start)
                parts.emplace_back(key.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

struct TypeName {
    std::uint32_t type;
    std::string_view name;
};
constexpr TypeName kTypeNames[] = {
    {kRegNone, "REG_NONE"},
    {kRegSz, "REG_SZ"},
    {kRegExpandSz, "REG_EXPAND_SZ"},
    {kRegBinary, "REG_BINARY"},
    {kRegDword, "REG_DWORD"},
    {5, "REG_DWORD_BIG_ENDIAN"},
    {6, "REG_LINK"},
    {kRegMultiSz, "REG_MULTI_SZ"},
    {kRegQword, "REG_QWORD"},
};

core::Json TypeToJson(std::uint32_t type) {
    for (TypeName const& known : kTypeNames) {
        if (known.type == type)
            return std::string(known.name);
    }
    return type;
}

std::optional<std::uint32_t> TypeFromJson(core::Json const& json) {
    if (json.is_number_unsigned())
        return json.get<std::uint32_t>();
    if (!json.is_string())
        return std::nullopt;
    std::string const text = json.get<std::string>();
    for (TypeName const& known : kTypeNames) {
        if (known.name == text)
            return known.type;
    }
    return std::nullopt;
}

std::string ToHex(std::vector<std::uint8_t> const& bytes) {
    constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (std::uint8_t const b : bytes) {
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 0xF]);
    }
    return out;
}

std::optional<std::vector<std::uint8_t>> FromHex(std::string const& text) {
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    if (text.size() % 2 != 0)
        return std::nullopt;
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        int const high = digit(text[i]);
        int const low = digit(text[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    return bytes;
}

// Readable data where it converts back to the very same bytes; hex otherwise.
core::Json ValueToJson(std::string const& name, RegValue const& value) {
    core::Json item = core::Json::object();
    item["name"] = name;
    item["type"] = TypeToJson(value.type);
    if (auto text = value.AsString(); text && RegValue::String(*text).data == value.data) {
        item["data"] = *text;
    } else if (auto list = value.AsMultiString(); list && RegValue::MultiString(*list).data == value.data) {
        core::Json array = core::Json::array();
        for (std::string const& entry : *list)
            array.push_back(entry);
        item["data"] = std::move(array);
    } else if (value.type == kRegDword && value.data.size() == 4) {
        item["data"] = *value.AsDword();
    } else if (value.type == kRegQword && value.data.size() == 8) {
        item["data"] = *value.AsQword();
    } else {
        item["hex"] = ToHex(value.data);
    }
    return item;
}

std::optional<RegValue> ValueFromJson(core::Json const& item) {
    if (!item.contains("type"))
        return std::nullopt;
    auto const type = TypeFromJson(item["type"]);
    if (!type)
        return std::nullopt;
    RegValue value;
    value.type = *type;
    if (item.contains("hex") && item["hex"].is_string()) {
        auto bytes = FromHex(item["hex"].get<std::string>());
        if (!bytes)
            return std::nullopt;
        value.data = std::move(*bytes);
        return value;
    }
    if (!item.contains("data"))
        return value;
    core::Json const& data = item["data"];
    if (data.is_string()) {
        value.data = RegValue::String(data.get<std::string>()).data;
    } else if (data.is_array()) {
        std::vector<std::string> list;
        for (core::Json const& entry : data) {
            if (!entry.is_string())
                return std::nullopt;
            list.push_back(entry.get<std::string>());
        }
        value.data = RegValue::MultiString(list).data;
    } else if (data.is_number_unsigned() && *type == kRegQword) {
        value.data = RegValue::Qword(data.get<std::uint64_t>()).data;
    } else if (data.is_number_unsigned()) {
        value.data = RegValue::Dword(data.get<std::uint32_t>()).data;
    } else {
        return std::nullopt;
    }
    return value;
}

std::string_view FileName(Hive stored) {
    switch (stored) {
    case Hive::LocalMachine:
        return "HKLM.json";
    case Hive::Users:
        return "HKU.json";
    default:
        return "HKCU.json";
    }
}

} // namespace

SimRegistry::SimRegistry(std::string folder, User user)
    : m_folder(std::move(folder))
    , m_user(std::move(user)) {
    m_currentUser.name = "HKEY_CURRENT_USER";
    m_localMachine.name = "HKEY_LOCAL_MACHINE";
    m_users.name = "HKEY_USERS";
}

SimRegistry::Key& SimRegistry::Root(Hive stored) {
    switch (stored) {
    case Hive::LocalMachine:
        return m_localMachine;
    case Hive::Users:
        return m_users;
    default:
        return m_currentUser;
    }
}

SimRegistry::Target SimRegistry::Map(Hive hive, std::string_view key) {
    Target target;
    target.path = SplitKey(key);
    switch (hive) {
    case Hive::CurrentUser:
        target.stored = Hive::CurrentUser;
        target.writable = true;
        break;
    case Hive::LocalMachine:
        target.stored = Hive::LocalMachine;
        break;
    case Hive::ClassesRoot:
        target.stored = Hive::LocalMachine;
        target.path.insert(target.path.begin(), {"SOFTWARE", "Classes"});
        break;
    case Hive::Users: {
        std::string const sid = m_user.sid ? m_user.sid() : std::string();
        target.stored = Hive::Users;
        if (!target.path.empty() && !sid.empty()) {
            if (EqualFold(target.path.front(), sid)) {
                target.stored = Hive::CurrentUser;
                target.path.erase(target.path.begin());
                target.writable = true;
            } else if (EqualFold(target.path.front(), sid + "_Classes")) {
                target.stored = Hive::CurrentUser;
                target.path.erase(target.path.begin());
                target.path.insert(target.path.begin(), {"Software", "Classes"});
                target.writable = true;
            }
        }
        break;
    }
    }
    return target;
}

SimRegistry::Key* SimRegistry::Find(Target const& target) {
    Key* key = &Root(target.stored);
    for (std::string const& part : target.path) {
        auto const found = key->subkeys.find(FoldCase(part));
        if (found == key->subkeys.end())
            return nullptr;
        key = found->second.get();
    }
    return key;
}

SimRegistry::Key* SimRegistry::FindOrCreate(Target const& target) {
    Key* key = &Root(target.stored);
    for (std::string const& part : target.path) {
        auto& slot = key->subkeys[FoldCase(part)];
        if (!slot) {
            slot = std::make_unique<Key>();
            slot->name = part;
        }
        key = slot.get();
    }
    return key;
}

core::Result<void> SimRegistry::Load() {
    std::lock_guard lock(m_mutex);
    for (Hive const stored : {Hive::CurrentUser, Hive::LocalMachine, Hive::Users}) {
        std::string const path = m_folder + "/" + std::string(FileName(stored));
        auto text = ReadHostFile(path);
        if (!text) {
            if (text.error().code == kErrorFileNotFound)
                continue;
            return core::Error("read " + path + ": " + text.error().text);
        }
        auto json = core::ParseJson(*text);
        if (!json)
            return core::Error::Wrap("read " + path, json.error());
        Key& root = Root(stored);
        root.subkeys.clear();
        root.values.clear();
        // Depth-first over the stored keys, without recursion on the program's stack.
        std::vector<std::pair<Key*, core::Json const*>> pending{{&root, &*json}};
        while (!pending.empty()) {
            auto [key, node] = pending.back();
            pending.pop_back();
            if (!node->is_object())
                return core::Error("read " + path + ": a key is not an object");
            if (node->contains("values") && (*node)["values"].is_array()) {
                for (core::Json const& item : (*node)["values"]) {
                    auto value = ValueFromJson(item);
                    if (!value || !item.contains("name") || !item["name"].is_string())
                        return core::Error("read " + path + ": a value of " + key->name + " is damaged");
                    key->values.emplace_back(item["name"].get<std::string>(), std::move(*value));
                }
            }
            if (node->contains("keys") && (*node)["keys"].is_array()) {
                for (core::Json const& child : (*node)["keys"]) {
                    if (!child.is_object() || !child.contains("name") || !child["name"].is_string())
                        return core::Error("read " + path + ": a subkey of " + key->name + " has no name");
                    std::string const name = child["name"].get<std::string>();
                    auto& slot = key->subkeys[FoldCase(name)];
                    slot = std::make_unique<Key>();
                    slot->name = name;
                    pending.emplace_back(slot.get(), &child);
                }
            }
        }
    }
    return core::Ok();
}

Result<void> SimRegistry::Save(Hive stored) {
    Key const& root = Root(stored);
    // Built bottom-up without recursion: a deep tree cannot exhaust the stack.
    struct Frame {
        Key const* key;
        core::Json json;
        std::vector<Key const*> children;
        std::size_t next = 0;
    };
    auto open = [](Key const* key) {
        Frame frame{key, core::Json::object(), {}, 0};
        frame.json["name"] = key->name;
        core::Json values = core::Json::array();
        for (auto const& [name, value] : key->values)
            values.push_back(ValueToJson(name, value));
        frame.json["values"] = std::move(values);
        frame.json["keys"] = core::Json::array();
        for (auto const& [fold, child] : key->subkeys)
            frame.children.push_back(child.get());
        return frame;
    };
    std::vector<Frame> stack;
    stack.push_back(open(&root));
    core::Json document;
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next < top.children.size()) {
            Key const* child = top.children[top.next++];
            stack.push_back(open(child));
            continue;
        }
        core::Json done = std::move(top.json);
        stack.pop_back();
        if (stack.empty())
            document = std::move(done);
        else
            stack.back().json["keys"].push_back(std::move(done));
    }
    return WriteHostFileAtomic(m_folder + "/" + std::string(FileName(stored)), core::DumpJson(document, 1),
                               false);
}

Result<bool> SimRegistry::KeyExists(Hive hive, std::string_view key, RegView /*view*/) {
    Target const target = Map(hive, key);
    std::lock_guard lock(m_mutex);
    return Find(target) != nullptr;
}

Result<void> SimRegistry::CreateKey(Hive hive, std::string_view key, RegView /*view*/) {
    Target const target = Map(hive, key);
    bool const elevated = m_user.elevated && m_user.elevated();
    if (!target.writable && !elevated)
        return MakeSysError(kErrorAccessDenied);
    std::lock_guard lock(m_mutex);
    if (Find(target) != nullptr)
        return Success();
    FindOrCreate(target);
    return Save(target.stored);
}

Result<void> SimRegistry::CreateKeyUnchecked(Hive hive, std::string_view key) {
    Target const target = Map(hive, key);
    std::lock_guard lock(m_mutex);
    if (Find(target) != nullptr)
        return Success();
    FindOrCreate(target);
    return Save(target.stored);
}

Result<std::vector<std::string>> SimRegistry::SubkeyNames(Hive hive, std::string_view key, RegView /*view*/) {
    Target const target = Map(hive, key);
    std::string const sid =
        hive == Hive::Users && target.path.empty() && m_user.sid ? m_user.sid() : std::string();
    std::lock_guard lock(m_mutex);
    Key const* found = Find(target);
    if (found == nullptr)
        return MakeSysError(kErrorFileNotFound);
    std::vector<std::pair<std::string, std::string>> names; // folded, as stored
    for (auto const& [fold, child] : found->subkeys)
        names.emplace_back(fold, child->name);
    // HKU lists the signed-in user's hives, which the sim keeps as HKCU.
    if (!sid.empty()) {
        for (std::string const& name : {sid, sid + "_Classes"}) {
            std::string const fold = FoldCase(name);
            if (!found->subkeys.contains(fold))
                names.emplace_back(fold, name);
        }
        std::sort(names.begin(), names.end());
    }
    std::vector<std::string> out;
    out.reserve(std::min(names.size(), kMaxRegistryNames));
    for (auto& [fold, name] : names) {
        if (out.size() == kMaxRegistryNames)
            break;
        out.push_back(std::move(name));
    }
    return out;
}

Result<std::vector<std::string>> SimRegistry::ValueNames(Hive hive, std::string_view key, RegView /*view*/) {
    Target const target = Map(hive, key);
    std::lock_guard lock(m_mutex);
    Key const* found = Find(target);
    if (found == nullptr)
        return MakeSysError(kErrorFileNotFound);
    std::vector<std::string> out;
    out.reserve(std::min(found->values.size(), kMaxRegistryNames));
    for (auto const& [name, value] : found->values) {
        if (out.size() == kMaxRegistryNames)
            break;
        out.push_back(name);
    }
    return out;
}

Result<RegValue> SimRegistry::Query(Hive hive, std::string_view key, std::string_view name,
                                    RegView /*view*/) {
    Target const target = Map(hive, key);
    std::lock_guard lock(m_mutex);
    Key const* found = Find(target);
    if (found == nullptr)
        return MakeSysError(kErrorFileNotFound);
    for (auto const& [valueName, value] : found->values) {
        if (EqualFold(valueName, name))
            return value;
    }
    return MakeSysError(kErrorFileNotFound);
}

Result<void> SimRegistry::DoSet(Target const& target, std::string_view name, RegValue const& value) {
    std::lock_guard lock(m_mutex);
    Key* key = FindOrCreate(target);
    auto const existing = std::find_if(key->values.begin(), key->values.end(),
                                       [&](auto const& item) { return EqualFold(item.first, name); });
    if (existing != key->values.end())
        existing->second = value; // The name keeps the case it was first set with.
    else
        key->values.emplace_back(std::string(name), value);
    return Save(target.stored);
}

Result<void> SimRegistry::Set(Hive hive, std::string_view key, std::string_view name, RegValue const& value,
                              RegView /*view*/) {
    Target const target = Map(hive, key);
    bool const elevated = m_user.elevated && m_user.elevated();
    if (!target.writable && !elevated)
        return MakeSysError(kErrorAccessDenied);
    return DoSet(target, name, value);
}

Result<void> SimRegistry::SetUnchecked(Hive hive, std::string_view key, std::string_view name,
                                       RegValue const& value) {
    return DoSet(Map(hive, key), name, value);
}

Result<void> SimRegistry::DeleteValue(Hive hive, std::string_view key, std::string_view name,
                                      RegView /*view*/) {
    Target const target = Map(hive, key);
    bool const elevated = m_user.elevated && m_user.elevated();
    std::lock_guard lock(m_mutex);
    Key* found = Find(target);
    if (found == nullptr)
        return MakeSysError(kErrorFileNotFound);
    if (!target.writable && !elevated)
        return MakeSysError(kErrorAccessDenied);
    auto const existing = std::find_if(found->values.begin(), found->values.end(),
                                       [&](auto const& item) { return EqualFold(item.first, name); });
    if (existing == found->values.end())
        return MakeSysError(kErrorFileNotFound);
    found->values.erase(existing);
    return Save(target.stored);
}

Result<void> SimRegistry::CheckWritable(Hive hive, std::string_view key, RegView /*view*/) {
    Target const target = Map(hive, key);
    bool const elevated = m_user.elevated && m_user.elevated();
    std::lock_guard lock(m_mutex);
    if (Find(target) == nullptr)
        return MakeSysError(kErrorFileNotFound);
    if (!target.writable && !elevated)
        return MakeSysError(kErrorAccessDenied);
    return Success();
}

Result<void> SimRegistry::DeleteTree(Hive hive, std::string_view key, RegView /*view*/) {
    return DoDeleteTree(Map(hive, key), m_user.elevated && m_user.elevated());
}

Result<void> SimRegistry::DeleteTreeUnchecked(Hive hive, std::string_view key) {
    return DoDeleteTree(Map(hive, key), true);
}

Result<void> SimRegistry::DoDeleteTree(Target const& target, bool elevated) {
    std::lock_guard lock(m_mutex);
    if (Find(target) == nullptr)
        return MakeSysError(kErrorFileNotFound);
    if (target.path.empty() || (!target.writable && !elevated))
        return MakeSysError(kErrorAccessDenied);
    Target parentTarget = target;
    parentTarget.path.pop_back();
    Key* parent = Find(parentTarget);
    parent->subkeys.erase(FoldCase(target.path.back()));
    return Save(target.stored);
}

} // namespace platform::sim
