#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace harvo::server {

// One prepared statement of a connection's cache, borrowed for one use. Values
// are bound by position (1-based); the statement is reset and its bindings
// cleared when the borrow ends, so the next user starts clean. Never holds SQL
// built from request values: every value goes through a binding.
class SqliteStatement final {
public:
    SqliteStatement(sqlite3* db, sqlite3_stmt* statement);
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;
    ~SqliteStatement();

    SqliteStatement& Bind(int index, std::int64_t value);
    SqliteStatement& Bind(int index, std::string_view value);
    SqliteStatement& BindNull(int index);
    SqliteStatement& Bind(int index, const std::optional<std::int64_t>& value);

    // Advances to the next row; false when there is none. Throws on any error.
    bool Step();
    // Runs a statement that returns no rows.
    void Run();

    std::int64_t Int(int column) const;
    std::string Text(int column) const;
    bool IsNull(int column) const;
    std::optional<std::int64_t> OptionalInt(int column) const;

private:
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_statement = nullptr;
};

} // namespace harvo::server
