#pragma once
// A thin RAII layer over SQLite statements for the hive. Every value reaches SQL through a
// bound parameter. Errors are thrown as SqlError and never leave the registry layer.
// Thread-safety: a statement belongs to the thread that owns its connection.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace platform::registry::detail {

struct SqlError {
    int code;   // extended SQLite result code
    std::string message;

    bool Busy() const;      // another connection holds the hive: worth waiting for
    bool Damaged() const;   // the file is no database or a corrupt one
};

// Throws SqlError for a result code that is not OK, ROW or DONE.
void Check(sqlite3* db, int rc);

// Runs SQL text that takes no parameters (fixed statements only).
void Exec(sqlite3* db, const char* sql);

class Statement {
public:
    Statement(sqlite3* db, std::string_view sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& Bind(int index, std::int64_t value);
    Statement& Bind(int index, std::string_view text);
    Statement& BindBlob(int index, std::span<const std::uint8_t> bytes);

    bool Step();   // true while a row is there, false when done
    std::int64_t Int(int column) const;
    std::string Text(int column) const;
    std::vector<std::uint8_t> Blob(int column) const;

private:
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
};

}   // namespace platform::registry::detail
