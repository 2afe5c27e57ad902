// The warehouse's statements are written once for both engines, with $N
// parameters and COLLATE "C". SQLite would number "$2" by where it first
// appears and knows no collation "C"; the connection reads both its own way.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "server/engines/sqlite/sqlite_connection.h"

namespace harvo::server::testing {
namespace {

TEST(SharedSql, ParametersBindByTheirNumberWhateverTheOrderTheyAppearIn) {
    SqliteConnection db(":memory:");
    auto query = db.Prepare("SELECT $2 - $1, $1, '$1', ' COLLATE \"C\"'");
    query.Bind(1, std::int64_t{10}).Bind(2, std::int64_t{3});
    ASSERT_TRUE(query.Step());
    EXPECT_EQ(query.Int(0), -7);
    EXPECT_EQ(query.Int(1), 10);
    // Quoted text is left as it was written.
    EXPECT_EQ(query.Text(2), "$1");
    EXPECT_EQ(query.Text(3), " COLLATE \"C\"");
}

TEST(SharedSql, ByteOrderIsSqlitesOwnOrder) {
    SqliteConnection db(":memory:");
    db.Execute("CREATE TABLE codes (code TEXT); INSERT INTO codes VALUES ('b'), ('B'), ('a'), "
               "('\xc3\xa9'), ('A')");
    std::vector<std::string> order;
    auto query = db.Prepare("SELECT code FROM codes ORDER BY code COLLATE \"C\"");
    while (query.Step()) {
        order.push_back(query.Text(0));
    }
    EXPECT_EQ(order, (std::vector<std::string>{"A", "B", "a", "b", "\xc3\xa9"}));
    // The statement is kept in the form SQLite runs.
    EXPECT_EQ(db.PreparedStatements(),
              std::vector<std::string>{"SELECT code FROM codes ORDER BY code"});
}

} // namespace
} // namespace harvo::server::testing
