#include <signal.h>

#include <gtest/gtest.h>

#include <pqxx/pqxx>

#include "postgres_instance.h"

namespace harvo::server::testing {
namespace {

std::int64_t Count(const std::string& url) {
    pqxx::connection connection(url);
    pqxx::work work(connection);
    return work.exec1("SELECT count(*) FROM kept").front().as<std::int64_t>();
}

// The cluster serves the role's database over loopback, keeps what was
// committed across a restart on the same port, and leaves neither a process
// nor its folder behind.
TEST(PostgresInstanceTest, ServesKeepsAcrossRestartAndLeavesNothing) {
    pid_t postmaster = -1;
    std::filesystem::path folder;
    {
        PostgresInstance instance({.durable = false, .logFile = {}});
        const std::string url = instance.CreateDatabase("kept_db");
        EXPECT_EQ(url.rfind("postgresql://harvo:", 0), 0u);
        {
            pqxx::connection connection(url);
            pqxx::work work(connection);
            work.exec0("CREATE TABLE kept (id integer PRIMARY KEY)");
            work.exec0("INSERT INTO kept VALUES (1), (2)");
            work.commit();
        }
        instance.Stop();
        EXPECT_THROW(pqxx::connection{url}, pqxx::broken_connection);
        instance.Start();
        EXPECT_EQ(Count(url), 2);
        // A wrong password is refused: the role is not open to anyone.
        std::string wrong = url;
        wrong.replace(wrong.find(':', 13) + 1, 4, "0000");
        EXPECT_THROW(pqxx::connection{wrong}, pqxx::broken_connection);
        instance.DropDatabase("kept_db");
        EXPECT_THROW(pqxx::connection{url}, pqxx::broken_connection);
        EXPECT_THROW(instance.CreateDatabase("bad;name"), std::invalid_argument);
        EXPECT_TRUE(instance.running());
        postmaster = instance.pid();
        folder = instance.folder();
        EXPECT_TRUE(std::filesystem::exists(folder / "data" / "PG_VERSION"));
    }
    EXPECT_EQ(kill(postmaster, 0), -1);
    EXPECT_FALSE(std::filesystem::exists(folder));
}

} // namespace
} // namespace harvo::server::testing
