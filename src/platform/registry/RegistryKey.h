#pragma once
// The registry: keys and typed values kept in one SQLite hive file.
//
// File: $VELMORA_REGISTRY when set, else $XDG_CONFIG_HOME/velmora/registry.db (~/.config when
// XDG_CONFIG_HOME is unset). Roots HKEY_LOCAL_MACHINE and HKEY_CLASSES_ROOT live in that file.
// Key paths use "\" between names; key and value names are compared without regard to case
// (ASCII and Unicode simple case folding) and keep the case they were created with.
// The empty value name is the key's default value.
//
// Every write is committed (on disk) when the call returns; several threads and processes may
// use the hive at once, and a reader never sees half a value. A damaged or unreadable hive file
// is moved aside to "<file>.damaged-<time>" (a debug line says so) and a fresh hive is started.
//
// Thread-safety: Key objects are not shared between threads; any thread may open its own.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::registry {

enum class Root { LocalMachine, ClassesRoot };

enum ValueType : std::uint32_t {
    REG_NONE = 0,
    REG_SZ = 1,
    REG_EXPAND_SZ = 2,
    REG_BINARY = 3,
    REG_DWORD = 4,
    REG_MULTI_SZ = 7,
    REG_QWORD = 11,
};

struct Value {
    std::uint32_t type = REG_NONE;
    std::vector<std::uint8_t> data;
};

class Key {
public:
    // Opens the key, creating it and any missing parents (create-if-missing). nullopt on failure.
    static std::optional<Key> Create(Root root, std::string_view path);
    // Opens an existing key only.
    static std::optional<Key> Open(Root root, std::string_view path);
    // Deletes a key with its values and subkeys.
    static bool DeleteTree(Root root, std::string_view path);

    Key(Key&&) noexcept;
    Key& operator=(Key&&) noexcept;
    ~Key();

    std::optional<Value> Query(std::string_view name) const;
    bool Set(std::string_view name, std::uint32_t type, std::span<const std::uint8_t> data);
    bool Delete(std::string_view name);
    std::vector<std::string> ValueNames() const;
    std::vector<std::string> SubkeyNames() const;
    const std::string& Path() const { return m_path; }

private:
    Key(Root root, std::string path, std::int64_t id);
    Root m_root;
    std::string m_path;
    std::int64_t m_id;
};

// REG_SZ bytes: UTF-16LE with its terminating NUL (twice the length plus 2 bytes).
std::vector<std::uint8_t> EncodeString(std::string_view utf8);
// Text of REG_SZ bytes up to the first NUL (or the end), as UTF-8.
std::string DecodeString(std::span<const std::uint8_t> bytes);
std::vector<std::uint8_t> EncodeDword(std::uint32_t value);   // 4 bytes, little-endian

// The hive file in use (after $VELMORA_REGISTRY and XDG are applied).
std::string HivePath();

}   // namespace platform::registry
