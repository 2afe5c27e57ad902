#include "server/engines/sqlite/sqlite_error.h"

#include <sqlite3.h>

#include "server/warehouse/no_wait_scope.h"
#include "server/warehouse/store_would_wait.h"

namespace harvo::server {

void ThrowOnSqliteError(sqlite3* db, int rc) {
    if (rc == SQLITE_OK || rc == SQLITE_ROW || rc == SQLITE_DONE) {
        return;
    }
    if ((rc & 0xff) == SQLITE_BUSY && NoWaitScope::Active()) {
        // The busy handler gave up at once; the caller tries again where it
        // may wait.
        throw StoreWouldWait(StoreWouldWait::Reason::Lock);
    }
    std::string what = sqlite3_errstr(rc);
    if (db != nullptr) {
        what += ": ";
        what += sqlite3_errmsg(db);
    }
    throw SqliteError(rc, what);
}

} // namespace harvo::server
