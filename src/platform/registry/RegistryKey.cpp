#include "platform/registry/RegistryKey.h"

#include "platform/registry/HiveConnection.h"
#include "platform/registry/NameFolding.h"
#include "platform/registry/SqlStatement.h"
#include "platform/registry/Utf8.h"

#include <sqlite3.h>

namespace platform::registry {
namespace {

using detail::Access;
using detail::FoldName;
using detail::InTransaction;
using detail::Outcome;
using detail::Statement;

// The limits of the Windows registry, in UTF-16 code units.
constexpr std::size_t kMaxKeyNameLength = 255;
constexpr std::size_t kMaxValueNameLength = 16383;

std::int64_t RootNumber(Root root) { return root == Root::LocalMachine ? 0 : 1; }

// "A\B\C" as its names; empty names (doubled or outer "\") are skipped.
// nullopt when a name is longer than a key name may be.
std::optional<std::vector<std::string_view>> SplitPath(std::string_view path) {
    std::vector<std::string_view> names;
    while (!path.empty()) {
        const std::size_t cut = path.find('\\');
        const std::string_view name = path.substr(0, cut);
        if (!name.empty()) {
            if (detail::Utf16Length(name) > kMaxKeyNameLength) return std::nullopt;
            names.push_back(name);
        }
        if (cut == std::string_view::npos) break;
        path.remove_prefix(cut + 1);
    }
    return names;
}

std::string FoldedPath(const std::vector<std::string_view>& names) {
    std::string folded;
    for (const std::string_view name : names) {
        if (!folded.empty()) folded += '\\';
        folded += FoldName(name);
    }
    return folded;
}

bool ValidValueName(std::string_view name) { return detail::Utf16Length(name) <= kMaxValueNameLength; }

struct FoundKey {
    std::int64_t id;
    std::string path;   // as it was spelled when created
};

std::optional<FoundKey> FindKey(sqlite3* db, Root root, const std::string& foldedPath) {
    Statement find(db, "SELECT id, path FROM reg_keys WHERE root = ?1 AND folded_path = ?2");
    find.Bind(1, RootNumber(root)).Bind(2, foldedPath);
    if (!find.Step()) return std::nullopt;
    return FoundKey{find.Int(0), find.Text(1)};
}

// An open key whose key was deleted (or whose hive was replaced) refuses further work.
bool StillThere(sqlite3* db, Root root, std::int64_t id, const std::string& path) {
    Statement check(db, "SELECT 1 FROM reg_keys WHERE id = ?1 AND root = ?2 AND folded_path = ?3");
    check.Bind(1, id).Bind(2, RootNumber(root)).Bind(3, FoldName(path));
    return check.Step();
}

}   // namespace

Key::Key(Root root, std::string path, std::int64_t id) : m_root(root), m_path(std::move(path)), m_id(id) {}
Key::Key(Key&&) noexcept = default;
Key& Key::operator=(Key&&) noexcept = default;
Key::~Key() = default;

std::optional<Key> Key::Create(Root root, std::string_view path) {
    const auto names = SplitPath(path);
    if (!names) return std::nullopt;
    const std::string folded = FoldedPath(*names);
    std::optional<Key> key;

    // Most calls find the key in place: look first without taking the write lock.
    const Outcome looked = InTransaction(Access::Read, [&](sqlite3* db) {
        const auto found = FindKey(db, root, folded);
        if (found) key = Key(root, found->path, found->id);
        return found.has_value();
    });
    if (looked == Outcome::Done) return key;
    if (looked == Outcome::Failed) return std::nullopt;

    const Outcome made = InTransaction(Access::Write, [&](sqlite3* db) {
        auto parent = FindKey(db, root, "");
        if (!parent) return false;
        std::string foldedPrefix;
        for (const std::string_view name : *names) {
            if (!foldedPrefix.empty()) foldedPrefix += '\\';
            foldedPrefix += FoldName(name);
            auto child = FindKey(db, root, foldedPrefix);
            if (!child) {
                std::string childPath =
                    parent->path.empty() ? std::string(name) : parent->path + "\\" + std::string(name);
                Statement insert(
                    db, "INSERT INTO reg_keys(root, parent, name, path, folded_path) VALUES (?1, ?2, ?3, ?4, ?5)");
                insert.Bind(1, RootNumber(root))
                    .Bind(2, parent->id)
                    .Bind(3, name)
                    .Bind(4, childPath)
                    .Bind(5, foldedPrefix);
                insert.Step();
                child = FoundKey{sqlite3_last_insert_rowid(db), std::move(childPath)};
            }
            parent = std::move(child);
        }
        key = Key(root, parent->path, parent->id);
        return true;
    });
    return made == Outcome::Done ? std::move(key) : std::nullopt;
}

std::optional<Key> Key::Open(Root root, std::string_view path) {
    const auto names = SplitPath(path);
    if (!names) return std::nullopt;
    const std::string folded = FoldedPath(*names);
    std::optional<Key> key;
    InTransaction(Access::Read, [&](sqlite3* db) {
        const auto found = FindKey(db, root, folded);
        if (found) key = Key(root, found->path, found->id);
        return found.has_value();
    });
    return key;
}

bool Key::DeleteTree(Root root, std::string_view path) {
    const auto names = SplitPath(path);
    if (!names || names->empty()) return false;   // the roots themselves stay
    const std::string folded = FoldedPath(*names);
    return InTransaction(Access::Write, [&](sqlite3* db) {
               const auto found = FindKey(db, root, folded);
               if (!found) return false;
               constexpr const char* kTree =
                   "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL "
                   "SELECT k.id FROM reg_keys k JOIN tree ON k.parent = tree.id) ";
               Statement values(db, std::string(kTree) + "DELETE FROM reg_values WHERE key IN tree");
               values.Bind(1, found->id).Step();
               Statement keys(db, std::string(kTree) + "DELETE FROM reg_keys WHERE id IN tree");
               keys.Bind(1, found->id).Step();
               return true;
           }) == Outcome::Done;
}

std::optional<Value> Key::Query(std::string_view name) const {
    if (!ValidValueName(name)) return std::nullopt;
    std::optional<Value> value;
    InTransaction(Access::Read, [&](sqlite3* db) {
        if (!StillThere(db, m_root, m_id, m_path)) return false;
        Statement query(db, "SELECT type, data FROM reg_values WHERE key = ?1 AND folded_name = ?2");
        query.Bind(1, m_id).Bind(2, FoldName(name));
        if (!query.Step()) return false;
        value = Value{static_cast<std::uint32_t>(query.Int(0)), query.Blob(1)};
        return true;
    });
    return value;
}

bool Key::Set(std::string_view name, std::uint32_t type, std::span<const std::uint8_t> data) {
    if (!ValidValueName(name)) return false;
    return InTransaction(Access::Write, [&](sqlite3* db) {
               if (!StillThere(db, m_root, m_id, m_path)) return false;
               // A value keeps the spelling of its name from when it was first set.
               Statement set(db,
                             "INSERT INTO reg_values(key, name, folded_name, type, data) VALUES (?1, ?2, ?3, ?4, ?5) "
                             "ON CONFLICT(key, folded_name) DO UPDATE SET type = excluded.type, data = excluded.data");
               set.Bind(1, m_id).Bind(2, name).Bind(3, FoldName(name)).Bind(4, std::int64_t{type}).BindBlob(5, data);
               set.Step();
               return true;
           }) == Outcome::Done;
}

bool Key::Delete(std::string_view name) {
    if (!ValidValueName(name)) return false;
    return InTransaction(Access::Write, [&](sqlite3* db) {
               if (!StillThere(db, m_root, m_id, m_path)) return false;
               Statement remove(db, "DELETE FROM reg_values WHERE key = ?1 AND folded_name = ?2");
               remove.Bind(1, m_id).Bind(2, FoldName(name)).Step();
               return sqlite3_changes(db) > 0;
           }) == Outcome::Done;
}

std::vector<std::string> Key::ValueNames() const {
    std::vector<std::string> names;
    InTransaction(Access::Read, [&](sqlite3* db) {
        names.clear();   // work runs again after a busy pause
        if (!StillThere(db, m_root, m_id, m_path)) return false;
        Statement list(db, "SELECT name FROM reg_values WHERE key = ?1 ORDER BY rowid");
        list.Bind(1, m_id);
        while (list.Step()) names.push_back(list.Text(0));
        return true;
    });
    return names;
}

std::vector<std::string> Key::SubkeyNames() const {
    std::vector<std::string> names;
    InTransaction(Access::Read, [&](sqlite3* db) {
        names.clear();   // work runs again after a busy pause
        if (!StillThere(db, m_root, m_id, m_path)) return false;
        Statement list(db, "SELECT name FROM reg_keys WHERE parent = ?1 ORDER BY folded_path");
        list.Bind(1, m_id);
        while (list.Step()) names.push_back(list.Text(0));
        return true;
    });
    return names;
}

}   // namespace platform::registry
