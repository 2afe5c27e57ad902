/*
 * Holds the parts of a shared test database that are the same for each engine, built on the Url
 * and Column that the engine's class supplies. Start picks that class; FillDemo lets a real server
 * process write the demo data; InvariantViolations checks the stock tables against the ledger by
 * SQL that both engines must accept.
 */
#include "cluster_database.h"

#include <signal.h>
#include <sys/wait.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "child_server.h"
#include "postgres_cluster_database.h"
#include "sqlite_cluster_database.h"

namespace harvo::server::testing {

std::unique_ptr<ClusterDatabase> ClusterDatabase::Start(Engine engine,
                                                        const std::filesystem::path& folder) {
    // SQLite gets the path of one file, Postgres the whole folder.
    switch (engine) {
    case Engine::Sqlite:
        return std::make_unique<SqliteClusterDatabase>(folder / "warehouse.db");
    case Engine::Postgres:
        return std::make_unique<PostgresClusterDatabase>(folder);
    }
    throw std::logic_error("unknown engine");
}

// Column fetches every row first, so a query should return few. A result of 0 can also mean that
// there was no row.
std::int64_t ClusterDatabase::Scalar(const std::string& sql) {
    const std::vector<std::int64_t> values = Column(sql);
    return values.empty() ? 0 : values.front();
}

void ClusterDatabase::FillDemo(const std::filesystem::path& scratch) {
    // The demo warehouse is in the database once the service listens, and
    // from then on SIGTERM stops it cleanly.
    const auto log = scratch / "fill.log";
    ChildServer filler({"--db", Url(), "--listen", "127.0.0.1:0", "--demo"}, log);
    const int status = filler.Signal(SIGTERM);
    // Death by a signal counts as a failure too, not just an exit code other than 0. The child has
    // ended by now, so its log can be read whole into the error.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::ifstream in(log);
        throw std::runtime_error("harvo-server --demo failed: " +
                                 std::string(std::istreambuf_iterator<char>(in), {}));
    }
}

std::vector<std::string> ClusterDatabase::InvariantViolations() {
    std::vector<std::string> violations;
    auto report = [&](const char* what, const char* sql) {
        for (const std::int64_t id : Column(sql)) {
            violations.push_back(std::string(what) + " " + std::to_string(id));
        }
    };
    report("negative stock on line", "SELECT id FROM stock_lines WHERE quantity < 0");
    // Rows of kind shortfall are left out: deltas of 10 and -3 with a shortfall of -2 ask for a
    // quantity of 7. A line without ledger rows must have 0.
    report("ledger does not add up to the quantity of line",
           "SELECT sl.id FROM stock_lines sl WHERE sl.quantity != (SELECT coalesce(sum(delta), 0) "
           "FROM ledger WHERE stock_line_id = sl.id AND unique_item_id IS NULL AND kind != "
           "'shortfall')");
    report("ledger does not add up to the items present on line",
           "SELECT sl.id FROM stock_lines sl WHERE (SELECT count(*) FROM unique_items WHERE "
           "stock_line_id = sl.id AND present = 1) != (SELECT coalesce(sum(delta), 0) FROM ledger "
           "WHERE stock_line_id = sl.id AND unique_item_id IS NOT NULL)");
    // Pairs every item with every line and expects a sum of 1 where it is present, 0 elsewhere.
    // Two items swapped between lines without ledger rows pass the sums per line and show only
    // here. An item can be reported once per wrong line.
    report("unique item lies elsewhere than its ledger says",
           "SELECT ui.id FROM unique_items ui CROSS JOIN stock_lines sl WHERE (SELECT "
           "coalesce(sum(delta), 0) FROM ledger WHERE unique_item_id = ui.id AND stock_line_id = "
           "sl.id) != CASE WHEN ui.stock_line_id = sl.id AND ui.present = 1 THEN 1 ELSE 0 END");
    return violations;
}

} // namespace harvo::server::testing
