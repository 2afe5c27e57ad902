#pragma once

#include <stdexcept>
#include <string>

struct sqlite3;

namespace harvo::server {

// A failure of the SQLite engine (I/O, a busy database after the time-out, a
// broken constraint). The request that met it is rolled back and answered as an
// unexpected failure.
class SqliteError final : public std::runtime_error {
public:
    SqliteError(int code, const std::string& what) : std::runtime_error(what), m_code(code) {}
    int code() const { return m_code; }

private:
    int m_code = 0;
};

// Throws SqliteError when `rc` is not a success code of the engine, or
// StoreWouldWait for a busy database inside a NoWaitScope.
void ThrowOnSqliteError(sqlite3* db, int rc);

} // namespace harvo::server
