/*
 * Holds the warehouse's DDL as three text templates and turns each into SQL for one engine.
 * Tables, LastWrites and Indexes each pass their template with the caller's Dialect to Spelled,
 * which swaps every @NAME@ marker for that engine's words. Nothing is executed here: the caller
 * gets one string of several statements and runs it. The table text has to run first, because
 * last_writes refers to devices and the indexes are built on pick_lists, pick_lines and the tables
 * of their details.
 */
#include "server/warehouse/warehouse_schema.h"

#include <stdexcept>

namespace harvo::server {

namespace {

// The warehouse tables in the words both engines read; @KEY@, @INT@, @CLOCK@
// and @NOW@ stand for the dialect's. Quantities carry CHECK constraints, so
// even a faulty statement cannot store negative stock; a unique item has
// exactly one stock line, so it lies in exactly one place.
constexpr std::string_view kTables = R"sql(
CREATE TABLE plants (
    id @KEY@,
    code TEXT NOT NULL UNIQUE,
    name TEXT NOT NULL DEFAULT '',
    street TEXT NOT NULL DEFAULT '',
    city TEXT NOT NULL DEFAULT '',
    zip TEXT NOT NULL DEFAULT '',
    state TEXT NOT NULL DEFAULT '',
    uses_areas @INT@ NOT NULL DEFAULT 1
);
CREATE TABLE stockrooms (
    id @KEY@,
    plant_id @INT@ NOT NULL REFERENCES plants(id),
    code TEXT NOT NULL,
    description TEXT NOT NULL DEFAULT '',
    has_areas @INT@ NOT NULL DEFAULT 0,
    UNIQUE (plant_id, code)
);
CREATE TABLE areas (
    id @KEY@,
    stockroom_id @INT@ NOT NULL REFERENCES stockrooms(id),
    code TEXT NOT NULL,
    UNIQUE (stockroom_id, code)
);
CREATE TABLE devices (
    id @KEY@,
    plant_id @INT@ NOT NULL REFERENCES plants(id),
    code TEXT NOT NULL,
    default_stockroom_id @INT@ REFERENCES stockrooms(id),
    default_area_code TEXT NOT NULL DEFAULT '',
    -- When the device last called the service, to the minute (UTC).
    last_seen TEXT,
    UNIQUE (plant_id, code)
);
CREATE TABLE locations (
    id @KEY@,
    plant_id @INT@ NOT NULL REFERENCES plants(id),
    stockroom_id @INT@ NOT NULL REFERENCES stockrooms(id),
    area_id @INT@ REFERENCES areas(id),
    row_code TEXT NOT NULL DEFAULT '',
    location_code TEXT NOT NULL DEFAULT '',
    scan_code TEXT NOT NULL,
    sequence @INT@ NOT NULL DEFAULT 0,
    last_delivery TEXT,
    UNIQUE (plant_id, scan_code)
);
CREATE TABLE products (
    id @KEY@,
    code TEXT NOT NULL UNIQUE,
    description TEXT NOT NULL DEFAULT ''
);
CREATE TABLE sizes (
    id @KEY@,
    code TEXT NOT NULL UNIQUE,
    description TEXT NOT NULL DEFAULT ''
);
CREATE TABLE grades (
    id @KEY@,
    code TEXT NOT NULL UNIQUE,
    description TEXT NOT NULL DEFAULT ''
);
CREATE TABLE customers (
    id @KEY@,
    number @INT@ NOT NULL UNIQUE CHECK (number > 0),
    name TEXT NOT NULL DEFAULT '',
    order_reference TEXT NOT NULL DEFAULT ''
);
-- customer_id 0 is general stock; any other value names a customer.
CREATE TABLE stock_lines (
    id @KEY@,
    location_id @INT@ NOT NULL REFERENCES locations(id),
    product_id @INT@ NOT NULL REFERENCES products(id),
    size_id @INT@ NOT NULL REFERENCES sizes(id),
    grade_id @INT@ NOT NULL REFERENCES grades(id),
    customer_id @INT@ NOT NULL DEFAULT 0,
    quantity @INT@ NOT NULL DEFAULT 0 CHECK (quantity >= 0),
    last_counted @INT@ CHECK (last_counted >= 0),
    UNIQUE (location_id, product_id, size_id, grade_id, customer_id)
);
CREATE TABLE unique_items (
    id @KEY@,
    code @INT@ NOT NULL UNIQUE,
    stock_line_id @INT@ NOT NULL REFERENCES stock_lines(id),
    present @INT@ NOT NULL DEFAULT 1 CHECK (present IN (0, 1))
);
CREATE INDEX unique_items_by_line ON unique_items(stock_line_id);
CREATE TABLE pick_lists (
    id @KEY@,
    number @INT@ NOT NULL,
    stockroom_id @INT@ NOT NULL REFERENCES stockrooms(id),
    area_id @INT@ REFERENCES areas(id),
    device_id @INT@ REFERENCES devices(id),
    status @INT@ NOT NULL DEFAULT 10 CHECK (status IN (10, 20, 30))
);
CREATE TABLE pick_lines (
    id @KEY@,
    pick_list_id @INT@ NOT NULL REFERENCES pick_lists(id),
    sequence @INT@ NOT NULL,
    location_id @INT@ NOT NULL REFERENCES locations(id),
    product_id @INT@ NOT NULL REFERENCES products(id),
    size_id @INT@ NOT NULL REFERENCES sizes(id),
    grade_id @INT@ NOT NULL REFERENCES grades(id),
    customer_id @INT@ NOT NULL DEFAULT 0,
    quantity_to_pick @INT@ NOT NULL CHECK (quantity_to_pick >= 0),
    instructions TEXT NOT NULL DEFAULT '',
    count_first @INT@ NOT NULL DEFAULT 0,
    quantity_picked @INT@ CHECK (quantity_picked >= 0),
    done @INT@ NOT NULL DEFAULT 0 CHECK (done IN (0, 1)),
    handed_out_seq @INT@,
    UNIQUE (pick_list_id, sequence)
);
CREATE TABLE pick_line_modifications (
    id @KEY@,
    pick_line_id @INT@ NOT NULL REFERENCES pick_lines(id),
    sequence @INT@ NOT NULL DEFAULT 0,
    code TEXT NOT NULL DEFAULT '',
    description TEXT NOT NULL DEFAULT ''
);
CREATE TABLE pick_line_emblems (
    id @KEY@,
    pick_line_id @INT@ NOT NULL REFERENCES pick_lines(id),
    code TEXT NOT NULL DEFAULT '',
    description TEXT NOT NULL DEFAULT ''
);
CREATE TABLE count_sessions (
    id @KEY@,
    device_id @INT@ NOT NULL REFERENCES devices(id),
    location_id @INT@ NOT NULL REFERENCES locations(id),
    open @INT@ NOT NULL DEFAULT 1
);
CREATE UNIQUE INDEX one_open_count_session
    ON count_sessions(device_id, location_id) WHERE open = 1;
CREATE TABLE count_session_lines (
    session_id @INT@ NOT NULL REFERENCES count_sessions(id),
    stock_line_id @INT@ NOT NULL REFERENCES stock_lines(id),
    quantity_counted @INT@ NOT NULL,
    PRIMARY KEY (session_id, stock_line_id)
);
-- When a device last counted at a location, on the store's own clock; a pick
-- line that must be counted first is free once a count follows its hand-out.
CREATE TABLE device_location_counts (
    device_id @INT@ NOT NULL REFERENCES devices(id),
    location_id @INT@ NOT NULL REFERENCES locations(id),
    last_count_seq @INT@ NOT NULL,
    PRIMARY KEY (device_id, location_id)
);
@CLOCK@-- Every change of stock. Rows without a unique item change a line's
-- non-unique quantity, rows with one move that item (+1 where it arrives, -1
-- where it leaves); so per stock line the rows add up to its quantity and to
-- its items present. 'shortfall' rows record a pick of more than was there and
-- change nothing.
CREATE TABLE ledger (
    id @KEY@,
    at TEXT NOT NULL DEFAULT @NOW@,
    device_id @INT@ REFERENCES devices(id),
    operation TEXT NOT NULL,
    kind TEXT NOT NULL,
    stock_line_id @INT@ REFERENCES stock_lines(id),
    delta @INT@ NOT NULL,
    unique_item_id @INT@ REFERENCES unique_items(id),
    pick_line_id @INT@ REFERENCES pick_lines(id)
);
)sql";

// Each device's last write request and the answer it got, kept so a request
// sent again after its answer was lost is not applied twice. `delivered` is 1
// when the client took the answer, 0 when it did not, -1 while that is not
// known yet.
constexpr std::string_view kLastWrites = R"sql(
CREATE TABLE last_writes (
    device_id @INT@ PRIMARY KEY REFERENCES devices(id),
    function TEXT NOT NULL,
    request TEXT NOT NULL,
    answer TEXT NOT NULL,
    at_ms @INT@ NOT NULL,
    serial @INT@ NOT NULL,
    delivered @INT@ NOT NULL DEFAULT 1@LAST_WRITES@
);
)sql";

// Indexes for every look-up of the store, so no request reads a whole table
// that grows with the warehouse. The open lines of a list are indexed apart,
// so the next line to pick is found without walking past the lines already
// picked.
constexpr std::string_view kIndexes = R"sql(
CREATE INDEX @IF_NEW@pick_lists_by_device ON pick_lists(device_id, status, number);
CREATE INDEX @IF_NEW@pick_lists_by_stockroom ON pick_lists(stockroom_id, status, number);
CREATE INDEX @IF_NEW@pick_lines_open ON pick_lines(pick_list_id, sequence) WHERE done = 0;
CREATE INDEX @IF_NEW@pick_line_modifications_by_line
    ON pick_line_modifications(pick_line_id, sequence);
CREATE INDEX @IF_NEW@pick_line_emblems_by_line ON pick_line_emblems(pick_line_id);
)sql";

// `text` with each @NAME@ replaced by the dialect's words.
std::string Spelled(std::string_view text, const WarehouseSchema::Dialect& dialect) {
    // Built up from left to right: plain text up to a marker, then the dialect's words for it,
    // until no marker is left.
    std::string out;
    // A quarter more than the template is only a guess at the growth, so 4000 characters reserve
    // room for 5000. Longer dialect words still fit, at the price of another allocation.
    out.reserve(text.size() + text.size() / 4);
    // Start of the template text not yet copied. It only moves forward and only over the template,
    // so words put in from the dialect are not searched again and an @ inside them would stay as
    // it is.
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t open = text.find('@', at);
        // No further marker, so the rest is copied unchanged. A template without markers comes
        // through whole this way.
        if (open == std::string_view::npos) {
            out += text.substr(at);
            break;
        }
        // Searching from open + 1 keeps the opening @ from being found as its own end. Marks are
        // paired strictly from left to right, even inside SQL comments, so a single @ added to a
        // template would pair with the next marker's and upset everything after it.
        const std::size_t close = text.find('@', open + 1);
        if (close == std::string_view::npos) {
            // The templates are constants of the program, so this reports a mistake in them and
            // not bad input. Throwing hands the caller no half-spelled DDL.
            throw std::logic_error("unclosed name in the warehouse schema");
        }
        // For "id @KEY@," with at 0, open is 3 and close is 7: this copies "id ", the name is the
        // 7 - 3 - 1 = 3 characters "KEY", and at becomes 8, leaving the comma for the next round.
        out += text.substr(at, open - at);
        const std::string_view name = text.substr(open + 1, close - open - 1);
        // Names match exactly, including case. A new marker needs a member in Dialect and a branch
        // here before a template may use it.
        if (name == "KEY") {
            out += dialect.key;
        } else if (name == "INT") {
            out += dialect.integer;
        } else if (name == "CLOCK") {
            // The marker stands between two complete statements, so a clock that is not empty has
            // to end its own SQL with a semicolon. An empty one leaves just the comment that
            // follows it.
            out += dialect.clock;
        } else if (name == "NOW") {
            out += dialect.now;
        } else if (name == "LAST_WRITES") {
            // The marker follows the last shared column with no comma between them. A comma in the
            // template would be a syntax error for an engine that adds no columns, so the added
            // text brings its own.
            out += dialect.lastWriteColumns;
        } else if (name == "IF_NEW") {
            // The marker touches the index name, so the words must end with a space; without it
            // "IF NOT EXISTS" would run into the name. Empty words give a plain CREATE INDEX.
            out += dialect.ifNew;
        } else {
            // Stops here instead of passing the marker on to the engine as SQL.
            throw std::logic_error("unknown name in the warehouse schema");
        }
        // Continues behind the closing @, so each round uses up at least the two marks and the
        // loop ends.
        at = close + 1;
    }
    return out;
}

} // namespace

// These statements have no IF NOT EXISTS, so they are for a database that does not hold the tables
// yet; run again, they fail at the first one. Each table comes after those it refers to, which an
// engine that checks references at creation needs. A table added to the template also belongs in
// kWarehouseTables, at a place that keeps the same rule.
std::string WarehouseSchema::Tables(const Dialect& dialect) {
    return Spelled(kTables, dialect);
}

// The device is the primary key, so a device has at most one row and a newer write has to replace
// the older one instead of being added beside it. Like the other tables, this one is created
// without IF NOT EXISTS.
std::string WarehouseSchema::LastWrites(const Dialect& dialect) {
    return Spelled(kLastWrites, dialect);
}

// Of the three texts, only this one can be made repeatable through the dialect. Where it runs on
// every start, an index that already exists under its name is left as it is, so changing a
// definition in the template does not rebuild it in an existing database; a new name does create
// the new index, beside the old one.
std::string WarehouseSchema::Indexes(const Dialect& dialect) {
    return Spelled(kIndexes, dialect);
}

} // namespace harvo::server
