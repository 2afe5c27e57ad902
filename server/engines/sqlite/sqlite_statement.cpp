/*
 * Carries one use of a prepared statement from binding through stepping to reading columns. Result
 * codes from binding and stepping go through ThrowOnSqliteError, so a failure leaves as an
 * exception. The column readers work on the row Step last reached.
 */
#include "server/engines/sqlite/sqlite_statement.h"

#include <sqlite3.h>

#include "server/engines/sqlite/sqlite_error.h"

namespace harvo::server {

SqliteStatement::SqliteStatement(sqlite3* db, sqlite3_stmt* statement)
    : m_db(db), m_statement(statement) {}

// SQLite keeps bindings across a reset, so both calls are needed. The ignored code of
// sqlite3_reset repeats a failure Step has already thrown.
SqliteStatement::~SqliteStatement() {
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
}

SqliteStatement& SqliteStatement::Bind(int index, std::int64_t value) {
    ThrowOnSqliteError(m_db, sqlite3_bind_int64(m_statement, index, value));
    return *this;
}

SqliteStatement& SqliteStatement::Bind(int index, std::string_view value) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's text may be gone before Step.
    ThrowOnSqliteError(m_db, sqlite3_bind_text64(m_statement, index, value.data(), value.size(),
                                                 SQLITE_TRANSIENT, SQLITE_UTF8));
    return *this;
}

SqliteStatement& SqliteStatement::BindNull(int index) {
    ThrowOnSqliteError(m_db, sqlite3_bind_null(m_statement, index));
    return *this;
}

SqliteStatement& SqliteStatement::Bind(int index, const std::optional<std::int64_t>& value) {
    if (!value) {
        return BindNull(index);
    }
    return Bind(index, *value);
}

bool SqliteStatement::Step() {
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc == SQLITE_DONE) {
        return false;
    }
    ThrowOnSqliteError(m_db, rc);
    return false;
}

void SqliteStatement::Run() {
    while (Step()) {
    }
}

std::int64_t SqliteStatement::Int(int column) const {
    return sqlite3_column_int64(m_statement, column);
}

std::string SqliteStatement::Text(int column) const {
    const auto* text = sqlite3_column_text(m_statement, column);
    if (text == nullptr) {
        return {};
    }
    // The byte count is asked after the text, so it measures the UTF-8 form and keeps embedded
    // zero bytes.
    return std::string(reinterpret_cast<const char*>(text),
                       static_cast<std::size_t>(sqlite3_column_bytes(m_statement, column)));
}

bool SqliteStatement::IsNull(int column) const {
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

std::optional<std::int64_t> SqliteStatement::OptionalInt(int column) const {
    // Int reads NULL as 0, so NULL has to be ruled out first.
    if (IsNull(column)) {
        return std::nullopt;
    }
    return Int(column);
}

} // namespace harvo::server
