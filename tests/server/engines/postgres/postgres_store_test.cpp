// What only the PostgreSQL store has: its URLs, its versioned schema shared by
// several servers, and open deliveries of a server that is gone.
#include <gtest/gtest.h>

#include <pqxx/pqxx>

#include <utility>

#include "client_answer.h"
#include "client_requests.h"
#include "http_client.h"
#include "postgres_instance.h"
#include "server/engines/postgres/postgres_store.h"
#include "test_server.h"

namespace harvo::server::testing {
namespace {

TEST(PostgresStoreUrl, IsRecognisedAndItsPasswordIsNeverShown) {
    struct Case {
        const char* url;
        bool isUrl;
        const char* shown;
    };
    const Case cases[] = {
        {"postgresql://harvo:s3cret@db:5432/harvo", true, "postgresql://harvo:***@db:5432/harvo"},
        {"postgres://harvo:p@ss@db/harvo", true, "postgres://harvo:***@db/harvo"},
        {"postgresql://harvo@db/harvo", true, "postgresql://harvo@db/harvo"},
        {"postgresql://db/harvo?user=harvo&password=s3cret&sslmode=require", true,
         "postgresql://db/harvo?user=harvo&password=***&sslmode=require"},
        {"postgresql:///harvo", true, "postgresql:///harvo"},
        {"/var/lib/harvo/warehouse.db", false, "/var/lib/harvo/warehouse.db"},
        {"postgresql.db", false, "postgresql.db"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PostgresStore::IsUrl(c.url), c.isUrl) << c.url;
        EXPECT_EQ(PostgresStore::Redacted(c.url), c.shown) << c.url;
    }
}

std::int64_t Version(const std::string& url) {
    pqxx::connection connection(url);
    pqxx::read_transaction work(connection);
    return work.exec1("SELECT version FROM harvo_schema_version")[0].as<long>();
}

// The first server makes the schema; the next finds it made, and a database
// of a newer version is refused rather than misread.
TEST(PostgresStoreSchema, IsMadeOnceAndANewerOneIsRefused) {
    const std::string url = NewPostgresDatabase();
    {
        PostgresStore first(url, 2);
        EXPECT_TRUE(first.created());
        PostgresStore second(url, 2);
        EXPECT_FALSE(second.created());
        EXPECT_NE(first.instance(), second.instance());
    }
    const std::int64_t version = Version(url);
    EXPECT_GE(version, 1);
    {
        pqxx::connection connection(url);
        pqxx::work work(connection);
        work.exec0("UPDATE harvo_schema_version SET version = version + 1");
        work.commit();
    }
    EXPECT_THROW(PostgresStore(url, 1), std::runtime_error);
}

// A move's answer whose delivery is still open is the device's to repeat only
// once the server that sent it is gone: while it runs, the same move sent to
// another server is a new move.
TEST(PostgresStoreRepeats, AnOpenDeliveryCountsAsLostOnceItsServerIsGone) {
    auto sender = NewPostgresTestWarehouse(2);
    const std::string url = sender->pool().connection();
    PostgresStore other(url, 2);
    const DeviceCredentials device{"DEMO", "HH01", std::nullopt};
    LastWrite last;
    last.function = "HARVOMOVESTOCK";
    last.request = "<move/>";
    last.atMs = 1000;
    last.answer = "<moved/>";
    std::int64_t source = 0, target = 0;
    {
        pqxx::connection connection(url);
        pqxx::read_transaction work(connection);
        source = work.exec1("SELECT location_id FROM stock_lines WHERE id = 3")[0].as<long>();
        target = work.exec1("SELECT id FROM locations WHERE scan_code = 'A-03-01'")[0].as<long>();
    }
    sender->MoveStock(device, MoveRequest{source, 3, 1, {}, target}, &last);
    ASSERT_TRUE(last.serial);
    EXPECT_EQ(other.RepeatedAnswer(device, "HARVOMOVESTOCK", "<move/>", 0), std::nullopt);

    const std::int64_t gone = sender->instance();
    sender.reset();
    // The lock goes with the server's session, once PostgreSQL has seen it end.
    for (;;) {
        pqxx::connection connection(url);
        pqxx::read_transaction work(connection);
        if (work.exec_params1("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND "
                              "classid = 4857202 AND objid = $1::bigint::oid",
                              static_cast<long>(gone))[0]
                .as<long>() == 0) {
            break;
        }
    }
    const auto repeated = other.RepeatedAnswer(device, "HARVOMOVESTOCK", "<move/>", 0);
    ASSERT_TRUE(repeated);
    EXPECT_EQ(repeated->first, "<moved/>");
    EXPECT_EQ(repeated->second, *last.serial);
    // Sent again by a server that runs, it is open at that one now.
    EXPECT_EQ(other.RepeatedAnswer(device, "HARVOMOVESTOCK", "<move/>", 0), std::nullopt);
    other.MarkUndelivered(device, *last.serial);
    EXPECT_TRUE(other.RepeatedAnswer(device, "HARVOMOVESTOCK", "<move/>", 0));
}

// While PostgreSQL is down the service answers with a clean error; once it is
// back the same server carries on with fresh connections and applies what it
// is sent, once.
TEST(PostgresStoreOutage, RequestsFailCleanlyWhileTheDatabaseIsDownAndWorkAfterwards) {
    TestServer server(Engine::Postgres);
    HttpClient client(server.port());
    const std::string settings = SettingsBody("DEMO", "HH01");
    ASSERT_TRUE(client.Call("HARVOSETTINGS", settings).ok());
    const std::int64_t source = server.LocationId("A-01-02");
    const std::int64_t target = server.LocationId("A-03-01");

    SharedPostgres().Stop();
    for (const auto& [function, body] :
         {std::pair<std::string, std::string>{"HARVOSETTINGS", settings},
          {"HARVOMOVESTOCK", MoveBody(5087, source, 3, 1, {}, target)}}) {
        const ClientAnswer answer = client.Call(function, body);
        EXPECT_EQ(answer.code, "Error") << function;
        EXPECT_FALSE(answer.fault) << function;
    }
    SharedPostgres().Start();

    EXPECT_TRUE(client.Call("HARVOSETTINGS", settings).ok());
    EXPECT_TRUE(client.Call("HARVOMOVESTOCK", MoveBody(5087, source, 3, 2, {}, target)).ok());
    EXPECT_EQ(server.Scalar("SELECT quantity FROM stock_lines WHERE id = 3"), 8);
    EXPECT_EQ(server.Violations(), std::vector<std::string>{});
}

// The connection of a write breaks at its COMMIT. When PostgreSQL can tell
// that the write was not made, it is run again and answered; when nobody can
// tell, the request gets no answer at all (never an "Error" that promises
// nothing changed), and the device's resend is applied once.
TEST(PostgresStoreInDoubt, ABrokenCommitIsLookedUpAndNeverAnsweredAsUndone) {
    struct Case {
        const char* name;
        bool databaseStays;
    };
    for (const Case& c : {Case{"the backend ends, the database stays", true},
                          Case{"the database goes away", false}}) {
        SCOPED_TRACE(c.name);
        TestServer server(Engine::Postgres);
        auto& store = dynamic_cast<PostgresStore&>(server.warehouse());
        const std::int64_t source = server.LocationId("A-01-02");
        const std::int64_t target = server.LocationId("A-03-01");
        const std::string move = MoveBody(5087, source, 3, 1, {}, target);
        pqxx::connection admin(store.pool().connection());
        bool broken = false;
        store.pool().SetBeforeCommit([&](int backend) {
            if (std::exchange(broken, true)) {
                return;
            }
            if (c.databaseStays) {
                pqxx::nontransaction terminate(admin);
                terminate.exec_params("SELECT pg_terminate_backend($1, 10000)", backend);
            } else {
                SharedPostgres().Stop();
            }
        });
        HttpClient client(server.port());
        const HttpAnswer answer =
            client.Post(Envelope(ServiceHeader("HARVOMOVESTOCK", Device{}), move));
        ASSERT_TRUE(broken);
        if (c.databaseStays) {
            EXPECT_EQ(answer.status, 200);
            EXPECT_TRUE(ClientAnswer::Read(answer.body, "HarvoMoveStockResponse").ok())
                << answer.body;
        } else {
            EXPECT_EQ(answer.status, 0) << answer.body;
            EXPECT_EQ(answer.body, "");
            SharedPostgres().Start();
            HttpClient again(server.port());
            EXPECT_TRUE(again.Call("HARVOMOVESTOCK", move).ok());
        }
        EXPECT_EQ(server.Scalar("SELECT quantity FROM stock_lines WHERE id = 3"), 9);
        EXPECT_EQ(server.Scalar("SELECT count(*) FROM ledger WHERE operation = 'HARVOMOVESTOCK'"),
                  2);
        EXPECT_EQ(server.Violations(), std::vector<std::string>{});
    }
}

} // namespace
} // namespace harvo::server::testing
