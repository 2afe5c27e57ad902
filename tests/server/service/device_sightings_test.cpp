// When each device was last seen, and the schema upgrade that keeps it.
#include <gtest/gtest.h>

#include "server/engines/sqlite/sqlite_store.h"
#include "server/exchange/demo_warehouse.h"
#include "server/service/device_sightings.h"
#include "server/warehouse/service_error.h"
#include "test_server.h"

namespace harvo::server::testing {
namespace {

// Gives the first column of the first row as text, so counts are compared as strings such as "3".
// No row and a NULL both come back as "<null>": a device code that is not in the table looks the
// same as a device never seen.
std::string Text(SqliteStore& store, const std::string& sql) {
    auto db = store.Acquire();
    auto query = db->Prepare(sql);
    return query.Step() && !query.IsNull(0) ? query.Text(0) : std::string("<null>");
}

TEST(DeviceSightings, ARequestOfAKnownDeviceIsNotedAndOneWithBadCredentialsIsNot) {
    TempFolder folder;
    SqliteStore store((folder.path() / "w.db").string());
    {
        auto db = store.Acquire();
        DemoWarehouse::Fill(*db);
    }
    DeviceSightings sightings(store);
    const std::string seen = "SELECT last_seen FROM devices WHERE code = ";
    EXPECT_EQ(Text(store, seen + "'HH01'"), "<null>");
    sightings.Settings({"DEMO", "HH01", std::nullopt});
    // Only the length is checked, since the time is that of the run: 10 for the date, the T, 8 for
    // the time and the Z make 20.
    EXPECT_EQ(Text(store, seen + "'HH01'").size(), 20u); // 2026-12-18T14:05:00Z

    // A refusal is still a device that called; a wrong MDID is not that device.
    EXPECT_THROW(sightings.FindLocation({"DEMO", "HH02", 5088}, {-1, "NOWHERE"}), ServiceError);
    EXPECT_NE(Text(store, seen + "'HH02'"), "<null>");
    // 5087 is the MDID of HH01, so it does not match HH03.
    EXPECT_THROW(sightings.Settings({"DEMO", "HH03", 5087}), ServiceError);
    EXPECT_EQ(Text(store, seen + "'HH03'"), "<null>");
}

TEST(SqliteStore, AWarehouseOfSchemaVersionOneIsUpgradedWhenOpened) {
    TempFolder folder;
    const std::string path = (folder.path() / "w.db").string();
    {
        SqliteStore store(path);
        auto db = store.Acquire();
        DemoWarehouse::Fill(*db);
        // Takes the new file back to version one; the block then ends, so the store below opens it
        // afresh.
        db->Execute("ALTER TABLE devices DROP COLUMN last_seen; DROP TABLE last_writes; "
                    "PRAGMA user_version = 1;");
    }
    SqliteStore store(path);
    EXPECT_FALSE(store.created());
    EXPECT_EQ(Text(store, "PRAGMA user_version"), "3");
    // All three demo devices outlived the upgrade, and the column is back with no time in it.
    EXPECT_EQ(Text(store, "SELECT count(*) FROM devices WHERE last_seen IS NULL"), "3");
    // SQLite cannot prepare a count on a missing table, so "0" also shows that the table exists.
    EXPECT_EQ(Text(store, "SELECT count(*) FROM last_writes"), "0");
}

TEST(SqliteStore, AWarehouseOfSchemaVersionTwoGainsTheLastWritesWhenOpened) {
    TempFolder folder;
    const std::string path = (folder.path() / "w.db").string();
    {
        SqliteStore store(path);
        auto db = store.Acquire();
        DemoWarehouse::Fill(*db);
        // Version two already has last_seen, so only the table goes.
        db->Execute("DROP TABLE last_writes; PRAGMA user_version = 2;");
    }
    SqliteStore store(path);
    EXPECT_FALSE(store.created());
    EXPECT_EQ(Text(store, "PRAGMA user_version"), "3");
    EXPECT_EQ(Text(store, "SELECT count(*) FROM last_writes"), "0");
    EXPECT_EQ(Text(store, "SELECT count(*) FROM devices"), "3");
}

} // namespace
} // namespace harvo::server::testing
