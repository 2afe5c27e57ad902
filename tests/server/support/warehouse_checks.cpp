/*
 * Runs four read-only queries against the warehouse database, each selecting the ids of rows that
 * break one bookkeeping rule, and turns every row found into a text. An empty result means that
 * the rules held.
 */
#include "warehouse_checks.h"

#include "server/engines/sqlite/sqlite_store.h"

namespace harvo::server::testing {

std::vector<std::string> InvariantViolations(SqliteStore& store) {
    std::vector<std::string> violations;
    auto db = store.Acquire();
    auto report = [&](const char* what, const char* sql) {
        auto query = db->Prepare(sql);
        while (query.Step()) {
            violations.push_back(std::string(what) + " " + std::to_string(query.Int(0)));
        }
    };
    report("negative stock on line", "SELECT id FROM stock_lines WHERE quantity < 0");
    // Shortfall rows record pieces that were picked but not there, so they must not lower the sum.
    report("ledger does not add up to the quantity of line",
           "SELECT sl.id FROM stock_lines sl WHERE sl.quantity != (SELECT coalesce(sum(delta), 0) "
           "FROM ledger WHERE stock_line_id = sl.id AND unique_item_id IS NULL AND kind != "
           "'shortfall')");
    report("ledger does not add up to the items present on line",
           "SELECT sl.id FROM stock_lines sl WHERE (SELECT count(*) FROM unique_items WHERE "
           "stock_line_id = sl.id AND present = 1) != (SELECT coalesce(sum(delta), 0) FROM ledger "
           "WHERE stock_line_id = sl.id AND unique_item_id IS NOT NULL)");
    // The join has no condition, so each item is compared with every line: an item moved without
    // ledger rows is reported twice, for its old and its new line.
    report(
        "unique item lies elsewhere than its ledger says",
        "SELECT ui.id FROM unique_items ui JOIN stock_lines sl WHERE (SELECT coalesce(sum(delta), "
        "0) FROM ledger WHERE unique_item_id = ui.id AND stock_line_id = sl.id) != CASE WHEN "
        "ui.stock_line_id = sl.id AND ui.present = 1 THEN 1 ELSE 0 END");
    return violations;
}

} // namespace harvo::server::testing
