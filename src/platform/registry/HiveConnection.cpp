#include "platform/registry/HiveConnection.h"

#include "platform/debug/DebugOutput.h"
#include "platform/registry/HiveRecovery.h"
#include "platform/registry/RegistryKey.h"
#include "platform/registry/SqlStatement.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <sys/stat.h>
#include <thread>

namespace platform::registry::detail {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Writers queue behind each other; on a loaded machine a queue of many processes may take a
// while, but no caller should ever fail only because others were writing.
constexpr int kBusyTimeoutMs = 5000;
constexpr auto kBusyPatience = 120s;

// Roots have the empty path; every other key hangs below one.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS reg_keys(
  id INTEGER PRIMARY KEY,
  root INTEGER NOT NULL,
  parent INTEGER REFERENCES reg_keys(id),
  name TEXT NOT NULL,
  path TEXT NOT NULL,
  folded_path TEXT NOT NULL,
  UNIQUE(root, folded_path));
CREATE INDEX IF NOT EXISTS reg_keys_by_parent ON reg_keys(parent);
CREATE TABLE IF NOT EXISTS reg_values(
  key INTEGER NOT NULL REFERENCES reg_keys(id),
  name TEXT NOT NULL,
  folded_name TEXT NOT NULL,
  type INTEGER NOT NULL,
  data BLOB NOT NULL,
  UNIQUE(key, folded_name));
INSERT OR IGNORE INTO reg_keys(root, parent, name, path, folded_path) VALUES
  (0, NULL, 'HKEY_LOCAL_MACHINE', '', ''),
  (1, NULL, 'HKEY_CLASSES_ROOT', '', '');
PRAGMA user_version = 1;
)sql";

struct Connection {
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
    sqlite3* db = nullptr;

    ~Connection() { sqlite3_close_v2(db); }
};

thread_local std::unique_ptr<Connection> t_connection;

void Pause(int& pauseMs) {
    std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    pauseMs = std::min(pauseMs * 2, 50);
}

// Runs step again while another connection holds the hive.
template <class Step>
void WhileBusy(Step step) {
    const auto deadline = Clock::now() + kBusyPatience;
    for (int pauseMs = 1;; Pause(pauseMs)) {
        try {
            step();
            return;
        } catch (const SqlError& e) {
            if (!e.Busy() || Clock::now() > deadline) throw;
        }
    }
}

void RollBack(sqlite3* db) {
    if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
}

void EnsureSchema(sqlite3* db) {
    {
        Statement tables(
            db, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN ('reg_keys', 'reg_values')");
        if (tables.Step() && tables.Int(0) == 2) return;
    }
    Exec(db, "BEGIN IMMEDIATE");
    try {
        Exec(db, kSchema);
        Exec(db, "COMMIT");
    } catch (const SqlError&) {
        RollBack(db);
        throw;
    }
}

enum class OpenState { Ok, Damaged, Failed };

struct Opened {
    OpenState state = OpenState::Failed;
    std::unique_ptr<Connection> connection;
    std::string error;
};

// Opens the file and proves it is a healthy hive (quick_check reads every page, so a
// truncated or scribbled file shows here rather than halfway through an operation).
// The integrity check reports a page it could not read (busy, locked, an I/O error) as a line of
// text like a broken one: only other findings say anything about the file itself.
bool IsReadFailure(const std::string& finding) { return finding.find("error code=") != std::string::npos; }

enum class Create { IfMissing, Never };

Opened OpenHive(const std::string& path, Create create = Create::IfMissing) {
    Opened result;
    auto connection = std::make_unique<Connection>();
    connection->path = path;
    const int flags =
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create == Create::IfMissing ? SQLITE_OPEN_CREATE : 0);
    const int rc = sqlite3_open_v2(path.c_str(), &connection->db, flags, nullptr);
    if (rc != SQLITE_OK) {
        result.error = connection->db ? sqlite3_errmsg(connection->db) : sqlite3_errstr(rc);
        return result;
    }
    sqlite3* db = connection->db;
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    try {
        WhileBusy([&] { Exec(db, "PRAGMA journal_mode = WAL"); });
        Exec(db, "PRAGMA synchronous = FULL");
        std::string finding;
        WhileBusy([&] {
            Statement check(db, "PRAGMA quick_check(1)");
            finding = check.Step() ? check.Text(0) : std::string("no answer");
            if (IsReadFailure(finding)) throw SqlError{SQLITE_BUSY, finding};
        });
        if (finding != "ok") {
            result.state = OpenState::Damaged;
            result.error = "the database fails its integrity check: " + finding;
            return result;
        }
        WhileBusy([&] { EnsureSchema(db); });
    } catch (const SqlError& e) {
        result.state = e.Damaged() ? OpenState::Damaged : OpenState::Failed;
        result.error = e.message;
        return result;
    }
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        result.error = "the file vanished while it was opened";
        return result;
    }
    connection->device = st.st_dev;
    connection->inode = st.st_ino;
    result.state = OpenState::Ok;
    result.connection = std::move(connection);
    return result;
}

// Asked under the exclusive folder lock, so no other opener is half-way: a file that is gone
// (moved by another thread or process) or cannot be judged is left alone.
bool StillDamaged(const std::string& path) { return OpenHive(path, Create::Never).state == OpenState::Damaged; }

bool IsCurrent(const Connection& connection, const std::string& path) {
    if (connection.path != path) return false;
    struct stat st;
    return stat(path.c_str(), &st) == 0 && st.st_dev == connection.device && st.st_ino == connection.inode;
}

Connection* ThreadConnection() {
    const std::string path = HivePath();
    if (t_connection && IsCurrent(*t_connection, path)) return t_connection.get();
    t_connection.reset();

    std::string error;
    if (!EnsureHiveFolder(path, error)) {
        OutputDebugStringF("Registry: could not open the hive file \"%s\": %s\n", path.c_str(), error.c_str());
        return nullptr;
    }
    for (int attempt = 0;; ++attempt) {
        Opened opened;
        {
            FolderLock lock(path, FolderLock::Mode::Shared);
            opened = OpenHive(path);
        }
        if (opened.state == OpenState::Ok) {
            t_connection = std::move(opened.connection);
            return t_connection.get();
        }
        if (opened.state == OpenState::Damaged && attempt == 0 &&
            MoveDamagedHiveAside(path, [&] { return StillDamaged(path); }))
            continue;
        OutputDebugStringF("Registry: could not open the hive file \"%s\": %s\n", path.c_str(), opened.error.c_str());
        return nullptr;
    }
}

}   // namespace

Outcome InTransaction(Access access, const std::function<bool(sqlite3* db)>& work) {
    const auto deadline = Clock::now() + kBusyPatience;
    bool recovered = false;
    for (int pauseMs = 1;;) {
        Connection* connection = ThreadConnection();
        if (!connection) return Outcome::Failed;
        sqlite3* db = connection->db;
        try {
            Exec(db, access == Access::Write ? "BEGIN IMMEDIATE" : "BEGIN");
            if (!work(db)) {
                RollBack(db);
                return Outcome::Declined;
            }
            Exec(db, "COMMIT");
            return Outcome::Done;
        } catch (const SqlError& e) {
            RollBack(db);
            if (e.Busy() && Clock::now() < deadline) {
                Pause(pauseMs);
                continue;
            }
            if (e.Damaged() && !recovered) {
                recovered = true;
                const std::string path = connection->path;
                t_connection.reset();
                if (MoveDamagedHiveAside(path, [&] { return StillDamaged(path); })) continue;
                return Outcome::Failed;
            }
            OutputDebugStringF("Registry: an operation on the hive file \"%s\" failed: %s\n", connection->path.c_str(),
                               e.message.c_str());
            return Outcome::Failed;
        } catch (...) {
            RollBack(db);   // the cached connection must not stay inside a transaction
            throw;
        }
    }
}

}   // namespace platform::registry::detail
