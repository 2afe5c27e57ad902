#pragma once

#include <string>
#include <vector>

namespace harvo::server {
class SqliteStore;
}

namespace harvo::server::testing {

// What must hold in any warehouse the service has touched: no negative stock;
// per stock line the ledger adds up to its non-unique quantity and to its
// unique items present; every unique item lies where its own ledger rows say,
// and nowhere else. Returns one text per violation found.
std::vector<std::string> InvariantViolations(SqliteStore& store);

} // namespace harvo::server::testing
