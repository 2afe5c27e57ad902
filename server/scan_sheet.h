#pragma once

#include <string>

namespace harvo::server {

class SqliteStore;

// An HTML page of everything an operator scans or types in the warehouse: the
// devices, each stockroom's location codes, the unique items' codes and the
// pick lists. `make run` writes it for the demo warehouse, so the codes can be
// typed into the handheld (a scan is text followed by Enter).
class ScanSheet final {
public:
    static std::string Html(SqliteStore& store);
};

} // namespace harvo::server
