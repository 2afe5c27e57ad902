// Every statement the store prepares while serving each kind of request is
// planned by SQLite against a large generated warehouse; none may read a whole
// table that grows with the warehouse.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "server/engines/sqlite/sqlite_store.h"
#include "server/exchange/demo_warehouse.h"
#include "server/exchange/scaled_warehouse.h"
#include "server/warehouse/service_error.h"
#include "test_server.h"

namespace harvo::server::testing {
namespace {

// Tables of a fixed size, which may be read whole. Plans name a table by its
// alias where the statement gives one.
const std::set<std::string> kFixedTables = {"clock"};

// The plan lines of `sql` that scan a table rather than search it.
std::vector<std::string> TableScans(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* plan = nullptr;
    const std::string explain = "EXPLAIN QUERY PLAN " + sql;
    EXPECT_EQ(sqlite3_prepare_v2(db, explain.c_str(), -1, &plan, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    std::vector<std::string> scans;
    while (sqlite3_step(plan) == SQLITE_ROW) {
        const std::string detail = reinterpret_cast<const char*>(sqlite3_column_text(plan, 3));
        if (detail.rfind("SCAN ", 0) != 0) {
            continue;
        }
        const std::string table = detail.substr(5, detail.find(' ', 5) - 5);
        if (table != "CONSTANT" && !kFixedTables.contains(table)) {
            scans.push_back(detail);
        }
    }
    sqlite3_finalize(plan);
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

TEST(QueryPlan, NoStatementOfTheStoreScansATableThatGrows) {
    TempFolder folder;
    const std::string path = (folder.path() / "warehouse.db").string();
    SqliteStore store(path);
    {
        // Filled on a connection of its own, so only the store's statements
        // are left in the store's connection.
        SqliteConnection filler(path);
        DemoWarehouse::Fill(filler);
        ScaledWarehouse::AddCopies(filler, 300);
    }
    for (const char* plant : {"DEMO", "DEMO-7"}) {
        const DeviceCredentials device{plant, "HH01", std::nullopt};
        Serve([&] { store.Settings(device); });
        const LocationAnswer from = store.FindLocation(device, {-1, "A-01-01"});
        const LocationAnswer to = store.FindLocation(device, {-1, "A-01-02"});
        Serve([&] { store.TakePickList(device, {1, "A"}); });
        // A list taken in the copy's own stockroom, and one of the demo's
        // refused there.
        Serve([&] { store.TakePickList(device, {from.SLID / 1000 * 1000 + 1, "A"}); });
        const PickLineAnswer first = store.PickLine(device, {}, nullptr);
        if (first.line) {
            Serve([&] {
                store.PickLine(device,
                               {first.pickListId, PickedLine{first.line->PS, first.line->SLID, 1}},
                               nullptr);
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
    }
    const auto statements = store.PreparedStatements();
    auto db = store.Acquire();
    ASSERT_FALSE(statements.empty());
    for (const std::string& sql : statements) {
        EXPECT_EQ(TableScans(db->handle(), sql), std::vector<std::string>{}) << sql;
    }
}

} // namespace
} // namespace harvo::server::testing
