#pragma once

#include <memory>
#include <string_view>

#include "server/warehouse/database_statement.h"
#include "server/warehouse/engine_statement.h"

namespace harvo::server {

// One request's transaction on an engine's connection, as the warehouse's
// operations see it. The engine opens and commits the transaction around
// them; the operations only prepare and run statements in it.
//
// Statement text is written once for both engines: parameters as $1, $2, ...
// and text ordered byte by byte as COLLATE "C", which is SQLite's own order.
class WarehouseDatabase {
public:
    virtual ~WarehouseDatabase() = default;

    // The cached statement for `sql`, a constant of the program.
    virtual std::unique_ptr<DatabaseStatement> Prepare(std::string_view sql) = 0;
    // `sql`, a SELECT, holding the rows of `table` (its name or alias in
    // `sql`) it returns until the write ends, each as it is once held, so no
    // other write changes them meanwhile. An engine whose writes never run
    // side by side prepares `sql` alone.
    virtual std::unique_ptr<DatabaseStatement> PrepareHolding(std::string_view sql,
                                                              std::string_view table) = 0;
    // The engine's own form of `statement`.
    virtual std::unique_ptr<DatabaseStatement> Prepare(EngineStatement statement) = 0;
};

} // namespace harvo::server
