#include "server/sqlite_error.h"

#include <sqlite3.h>

namespace harvo::server {

void ThrowOnSqliteError(sqlite3* db, int rc) {
    if (rc == SQLITE_OK || rc == SQLITE_ROW || rc == SQLITE_DONE) {
        return;
    }
    std::string what = sqlite3_errstr(rc);
    if (db != nullptr) {
        what += ": ";
        what += sqlite3_errmsg(db);
    }
    throw SqliteError(rc, what);
}

} // namespace harvo::server
