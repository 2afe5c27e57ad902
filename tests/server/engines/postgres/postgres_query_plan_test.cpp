// Every statement the PostgreSQL store prepares while serving each kind of
// request is planned, with the statistics ANALYZE (and so autovacuum) gathers,
// against a warehouse over a hundred times the demo's; none may read a whole
// table that grows with the warehouse. A sequential scan there reads rows no
// request needs, and a write that does so holds back every other write of
// that table.
#include <gtest/gtest.h>

#include <pqxx/pqxx>

#include <set>
#include <string>
#include <vector>

#include "server/engines/postgres/postgres_store.h"
#include "server/engines/sqlite/sqlite_store.h"
#include "server/exchange/demo_warehouse.h"
#include "server/exchange/scaled_warehouse.h"
#include "server/exchange/warehouse_copy.h"
#include "server/warehouse/service_error.h"
#include "test_server.h"

namespace harvo::server::testing {
namespace {

// Tables every copy of the demo plant shares, which do not grow with it.
const std::set<std::string> kFixedTables = {"products", "sizes", "grades", "customers",
                                            "harvo_schema_version"};

// How a statement is planned for the check.
enum class Planner {
    // As PostgreSQL chooses with the statistics of the warehouse: a table of
    // a few pages is cheaper to read whole, so only the larger ones count.
    AsChosen,
    // Whole-table reads priced out: what is still read whole has no index
    // that serves the statement, and is read whole however large it grows.
    IndexesOnly,
};

// Tables of at least this many pages are large enough for the planner to
// prefer an index that serves the statement.
constexpr int kLargeTablePages = 10;

// The tables of the warehouse `sql` reads by sequential scan in its generic
// plan, the one a prepared statement keeps once PostgreSQL stops planning it
// per call; under AsChosen only those of at least kLargeTablePages.
std::vector<std::string> TableScans(pqxx::connection& connection, const std::string& sql,
                                    Planner planner) {
    pqxx::nontransaction work(connection);
    work.exec0("DEALLOCATE ALL");
    work.exec0("SET plan_cache_mode = force_generic_plan");
    work.exec0(planner == Planner::IndexesOnly ? "SET enable_seqscan = off"
                                               : "SET enable_seqscan = on");
    work.exec0("PREPARE checked AS " + sql);
    const int parameters =
        work.exec1("SELECT cardinality(parameter_types) FROM pg_prepared_statements WHERE name = "
                   "'checked'")[0]
            .as<int>();
    std::string call = "EXPLAIN EXECUTE checked";
    for (int p = 0; p < parameters; ++p) {
        call += p == 0 ? "(NULL" : ", NULL";
    }
    call += parameters > 0 ? ")" : "";
    std::vector<std::string> scans;
    for (const pqxx::row& line : work.exec(call)) {
        const std::string text = line[0].c_str();
        constexpr std::string_view kScan = "Seq Scan on ";
        const std::size_t at = text.find(kScan);
        if (at == std::string::npos) {
            continue;
        }
        const std::size_t name = at + kScan.size();
        const std::string table = text.substr(name, text.find(' ', name) - name);
        // The catalog (pg_locks, pg_database) is the server's, not the
        // warehouse's.
        if (kFixedTables.contains(table) || table.rfind("pg_", 0) == 0) {
            continue;
        }
        const int pages =
            work.exec_params1("SELECT relpages FROM pg_class WHERE oid = to_regclass($1)", table)[0]
                .as<int>();
        if (planner == Planner::IndexesOnly || pages >= kLargeTablePages) {
            scans.push_back(text + " (" + std::to_string(pages) + " pages)");
        }
    }
    return scans;
}

// Runs one request, taking a refusal as an answer like any other.
template <typename Call>
void Serve(Call call) {
    try {
        call();
    } catch (const ServiceError&) {
    }
}

TEST(PostgresQueryPlan, NoStatementOfTheStoreScansATableThatGrowsAfterAnalyze) {
    const std::string url = NewPostgresDatabase();
    PostgresStore store(url, 1);
    {
        SqliteStore built(":memory:");
        auto filler = built.Acquire();
        DemoWarehouse::Fill(*filler);
        ScaledWarehouse::AddCopies(*filler, 120);
        WarehouseCopy::ToPostgres(*filler, store);
    }
    pqxx::connection check(url);
    pqxx::nontransaction(check).exec0("ANALYZE");
    for (const char* plant : {"DEMO", "DEMO-7"}) {
        const DeviceCredentials device{plant, "HH01", std::nullopt};
        Serve([&] { store.Settings(device); });
        const LocationAnswer from = store.FindLocation(device, {-1, "A-01-01"});
        const LocationAnswer to = store.FindLocation(device, {-1, "A-01-02"});
        Serve([&] { store.TakePickList(device, {1, "A"}); });
        Serve([&] { store.TakePickList(device, {from.SLID / 1000 * 1000 + 1, "A"}); });
        const PickLineAnswer first = store.PickLine(device, {}, nullptr);
        if (first.line) {
            Serve([&] {
                LastWrite last{"HARVOPICKLINEANDQUANTITY",
                               "<p/>",
                               0,
                               "",
                               [](const PickLineAnswer&) { return std::string("answer"); },
                               std::nullopt};
                store.PickLine(device,
                               {first.pickListId, PickedLine{first.line->PS, first.line->SLID, 1}},
                               &last);
            });
        }
        // Stock line 1 lies at A-01-01, location 1, and so in every copy.
        const std::int64_t stockLine = from.SLID;
        Serve([&] { store.FindUniqueItem(device, {from.SLID, stockLine, "100001", true}); });
        Serve([&] {
            if (const auto line = store.NextCountLine(device, from.SLID)) {
                store.StockCount(device, {from.SLID, CountedLine{from.SLID, line->SRG, 1}},
                                 nullptr);
            }
        });
        Serve([&] { store.StockCorrection(device, {from.SLID, stockLine, {}}, nullptr); });
        Serve([&] { store.StockedItems(device, from.SLID); });
        Serve([&] {
            LastWrite last{"HARVOMOVESTOCK", "<m/>", 0, "answer", {}, std::nullopt};
            store.MoveStock(device, {from.SLID, stockLine, 1, {}, to.SLID}, &last);
        });
        Serve([&] { store.RepeatedAnswer(device, "HARVOMOVESTOCK", "<m/>", 0); });
        Serve([&] { store.MarkUndelivered(device, 1); });
        store.NoteSeen(device);
    }
    const std::vector<std::string> statements = store.pool().PreparedStatements();
    ASSERT_FALSE(statements.empty());
    for (const Planner planner : {Planner::AsChosen, Planner::IndexesOnly}) {
        for (const std::string& sql : statements) {
            EXPECT_EQ(TableScans(check, sql, planner), std::vector<std::string>{})
                << (planner == Planner::AsChosen ? "as chosen: " : "indexes only: ") << sql;
        }
    }
}

} // namespace
} // namespace harvo::server::testing
