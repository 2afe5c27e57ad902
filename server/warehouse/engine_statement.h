#pragma once

namespace harvo::server {

// The statements of the warehouse that each engine writes in its own way: a
// sequence, the upsert and look-ups of the repeat memory that depend on which
// server owns an answer, and the current time. Each is described with the
// positions the warehouse binds; an engine may bind further positions of its
// own (the server's number on PostgreSQL) before handing the statement out.
enum class EngineStatement {
    // The next tick of the warehouse's clock. Returns one row: the tick.
    NextTick,
    // Keeps the device's last write: $1 device, $2 function, $3 request,
    // $4 answer, $5 at (ms), $6 serial; its delivery open.
    SaveLastWrite,
    // The device's last write if it may be answered again: $1 device,
    // $2 function, $3 request, $4 not before (ms). Returns answer, serial.
    RepeatableWrite,
    // The device's last answer goes out again: $1 device.
    ReopenDelivery,
    // Open deliveries whose server no longer runs count as not delivered.
    LoseOpenDeliveries,
    // Sets the device's last_seen to now: $1 plant code, $2 device code.
    NoteSeen,
    // Holds the stock line $1 for the rest of the write, so no other write
    // changes it meanwhile. A write holds its device first, then a pick list
    // it takes (both with WarehouseDatabase::PrepareHolding), then stock lines
    // by ascending id. An engine whose writes never run side by side needs no
    // lock and may do nothing.
    LockStockLine,
};

} // namespace harvo::server
