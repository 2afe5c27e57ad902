#pragma once

namespace harvo::server {

// Schema version kept in PRAGMA user_version.
inline constexpr int kWarehouseSchemaVersion = 3;

// The warehouse tables. Quantities carry CHECK constraints, so even a faulty
// statement cannot store negative stock; a unique item has exactly one stock
// line, so it lies in exactly one place.
inline constexpr const char* kWarehouseSchema = R"sql(
CREATE TABLE plants (
    id INTEGER PRIMARY KEY,
    code TEXT NOT NULL UNIQUE,
    name TEXT NOT NULL DEFAULT '',
    street TEXT NOT NULL DEFAULT '',
    city TEXT NOT NULL DEFAULT '',
    zip TEXT NOT NULL DEFAULT '',
    state TEXT NOT NULL DEFAULT '',
    uses_areas INTEGER NOT NULL DEFAULT 1
);
CREATE TABLE stockrooms (
    id INTEGER PRIMARY KEY,
    plant_id INTEGER NOT NULL REFERENCES plants(id),
    code TEXT NOT NULL,
    description TEXT NOT NULL DEFAULT '',
    has_areas INTEGER NOT NULL DEFAULT 0,
    UNIQUE (plant_id, code)
);
CREATE TABLE areas (
    id INTEGER PRIMARY KEY,
    stockroom_id INTEGER NOT NULL REFERENCES stockrooms(id),
    code TEXT NOT NULL,
    UNIQUE (stockroom_id, code)
);
CREATE TABLE devices (
    id INTEGER PRIMARY KEY,
    plant_id INTEGER NOT NULL REFERENCES plants(id),
    code TEXT NOT NULL,
    default_stockroom_id INTEGER REFERENCES stockrooms(id),
    default_area_code TEXT NOT NULL DEFAULT '',
    -- When the device last called the service, to the minute (UTC).
    last_seen TEXT,
    UNIQUE (plant_id, code)
);
CREATE TABLE locations (
    id INTEGER PRIMARY KEY,
    plant_id INTEGER NOT NULL REFERENCES plants(id),
    stockroom_id INTEGER NOT NULL REFERENCES stockrooms(id),
    area_id INTEGER REFERENCES areas(id),
    row_code TEXT NOT NULL DEFAULT '',
    location_code TEXT NOT NULL DEFAULT '',
    scan_code TEXT NOT NULL,
    sequence INTEGER NOT NULL DEFAULT 0,
    last_delivery TEXT,
    UNIQUE (plant_id, scan_code)
);
CREATE TABLE products (
    id INTEGER PRIMARY KEY,
    code TEXT NOT NULL UNIQUE,
    description TEXT NOT NULL DEFAULT ''
);
CREATE TABLE sizes (
    id INTEGER PRIMARY KEY,
    code TEXT NOT NULL UNIQUE,
    description TEXT NOT NULL DEFAULT ''
);
CREATE TABLE grades (
    id INTEGER PRIMARY KEY,
    code TEXT NOT NULL UNIQUE,
    description TEXT NOT NULL DEFAULT ''
);
CREATE TABLE customers (
    id INTEGER PRIMARY KEY,
    number INTEGER NOT NULL UNIQUE CHECK (number > 0),
    name TEXT NOT NULL DEFAULT '',
    order_reference TEXT NOT NULL DEFAULT ''
);
-- customer_id 0 is general stock; any other value names a customer.
CREATE TABLE stock_lines (
    id INTEGER PRIMARY KEY,
    location_id INTEGER NOT NULL REFERENCES locations(id),
    product_id INTEGER NOT NULL REFERENCES products(id),
    size_id INTEGER NOT NULL REFERENCES sizes(id),
    grade_id INTEGER NOT NULL REFERENCES grades(id),
    customer_id INTEGER NOT NULL DEFAULT 0,
    quantity INTEGER NOT NULL DEFAULT 0 CHECK (quantity >= 0),
    last_counted INTEGER CHECK (last_counted >= 0),
    UNIQUE (location_id, product_id, size_id, grade_id, customer_id)
);
CREATE TABLE unique_items (
    id INTEGER PRIMARY KEY,
    code INTEGER NOT NULL UNIQUE,
    stock_line_id INTEGER NOT NULL REFERENCES stock_lines(id),
    present INTEGER NOT NULL DEFAULT 1 CHECK (present IN (0, 1))
);
CREATE INDEX unique_items_by_line ON unique_items(stock_line_id);
CREATE TABLE pick_lists (
    id INTEGER PRIMARY KEY,
    number INTEGER NOT NULL,
    stockroom_id INTEGER NOT NULL REFERENCES stockrooms(id),
    area_id INTEGER REFERENCES areas(id),
    device_id INTEGER REFERENCES devices(id),
    status INTEGER NOT NULL DEFAULT 10 CHECK (status IN (10, 20, 30))
);
CREATE TABLE pick_lines (
    id INTEGER PRIMARY KEY,
    pick_list_id INTEGER NOT NULL REFERENCES pick_lists(id),
    sequence INTEGER NOT NULL,
    location_id INTEGER NOT NULL REFERENCES locations(id),
    product_id INTEGER NOT NULL REFERENCES products(id),
    size_id INTEGER NOT NULL REFERENCES sizes(id),
    grade_id INTEGER NOT NULL REFERENCES grades(id),
    customer_id INTEGER NOT NULL DEFAULT 0,
    quantity_to_pick INTEGER NOT NULL CHECK (quantity_to_pick >= 0),
    instructions TEXT NOT NULL DEFAULT '',
    count_first INTEGER NOT NULL DEFAULT 0,
    quantity_picked INTEGER CHECK (quantity_picked >= 0),
    done INTEGER NOT NULL DEFAULT 0 CHECK (done IN (0, 1)),
    handed_out_seq INTEGER,
    UNIQUE (pick_list_id, sequence)
);
CREATE TABLE pick_line_modifications (
    id INTEGER PRIMARY KEY,
    pick_line_id INTEGER NOT NULL REFERENCES pick_lines(id),
    sequence INTEGER NOT NULL DEFAULT 0,
    code TEXT NOT NULL DEFAULT '',
    description TEXT NOT NULL DEFAULT ''
);
CREATE TABLE pick_line_emblems (
    id INTEGER PRIMARY KEY,
    pick_line_id INTEGER NOT NULL REFERENCES pick_lines(id),
    code TEXT NOT NULL DEFAULT '',
    description TEXT NOT NULL DEFAULT ''
);
CREATE TABLE count_sessions (
    id INTEGER PRIMARY KEY,
    device_id INTEGER NOT NULL REFERENCES devices(id),
    location_id INTEGER NOT NULL REFERENCES locations(id),
    open INTEGER NOT NULL DEFAULT 1
);
CREATE UNIQUE INDEX one_open_count_session
    ON count_sessions(device_id, location_id) WHERE open = 1;
CREATE TABLE count_session_lines (
    session_id INTEGER NOT NULL REFERENCES count_sessions(id),
    stock_line_id INTEGER NOT NULL REFERENCES stock_lines(id),
    quantity_counted INTEGER NOT NULL,
    PRIMARY KEY (session_id, stock_line_id)
);
-- When a device last counted at a location, on the store's own clock; a pick
-- line that must be counted first is free once a count follows its hand-out.
CREATE TABLE device_location_counts (
    device_id INTEGER NOT NULL REFERENCES devices(id),
    location_id INTEGER NOT NULL REFERENCES locations(id),
    last_count_seq INTEGER NOT NULL,
    PRIMARY KEY (device_id, location_id)
);
CREATE TABLE clock (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    seq INTEGER NOT NULL
);
INSERT INTO clock (id, seq) VALUES (1, 0);
-- Every change of stock. Rows without a unique item change a line's
-- non-unique quantity, rows with one move that item (+1 where it arrives, -1
-- where it leaves); so per stock line the rows add up to its quantity and to
-- its items present. 'shortfall' rows record a pick of more than was there and
-- change nothing.
CREATE TABLE ledger (
    id INTEGER PRIMARY KEY,
    at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),
    device_id INTEGER REFERENCES devices(id),
    operation TEXT NOT NULL,
    kind TEXT NOT NULL,
    stock_line_id INTEGER REFERENCES stock_lines(id),
    delta INTEGER NOT NULL,
    unique_item_id INTEGER REFERENCES unique_items(id),
    pick_line_id INTEGER REFERENCES pick_lines(id)
);
)sql";

// Brings a warehouse of schema version 1 to version 2.
inline constexpr const char* kWarehouseSchemaUpgrade2 = R"sql(
ALTER TABLE devices ADD COLUMN last_seen TEXT;
)sql";

// Brings a warehouse of schema version 2 to version 3: each device's last
// write request and the answer it got, kept so a request sent again after its
// answer was lost is not applied twice. `delivered` is 1 when the client took
// the answer, 0 when it did not, -1 while that is not known yet.
inline constexpr const char* kWarehouseSchemaUpgrade3 = R"sql(
CREATE TABLE last_writes (
    device_id INTEGER PRIMARY KEY REFERENCES devices(id),
    function TEXT NOT NULL,
    request TEXT NOT NULL,
    answer TEXT NOT NULL,
    at_ms INTEGER NOT NULL,
    serial INTEGER NOT NULL,
    delivered INTEGER NOT NULL DEFAULT 1
);
)sql";

// Indexes for every look-up of the store, so no request reads a whole table
// that grows with the warehouse. Created on every start, so a file made before
// one of them existed gains it; the file stays readable by older versions.
// The open lines of a list are indexed apart, so the next line to pick is
// found without walking past the lines already picked.
inline constexpr const char* kWarehouseIndexes = R"sql(
CREATE INDEX IF NOT EXISTS pick_lists_by_device ON pick_lists(device_id, status, number);
CREATE INDEX IF NOT EXISTS pick_lists_by_stockroom ON pick_lists(stockroom_id, status, number);
CREATE INDEX IF NOT EXISTS pick_lines_open ON pick_lines(pick_list_id, sequence) WHERE done = 0;
CREATE INDEX IF NOT EXISTS pick_line_modifications_by_line
    ON pick_line_modifications(pick_line_id, sequence);
CREATE INDEX IF NOT EXISTS pick_line_emblems_by_line ON pick_line_emblems(pick_line_id);
)sql";

} // namespace harvo::server
