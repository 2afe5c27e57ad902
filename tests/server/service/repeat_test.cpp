// Writes sent again after their answer was lost on the way: the connection is
// cut by the client side after the whole answer arrived from the server but
// before anything shows it was read (a reset instead of an orderly close), as
// when the handheld's Wi-Fi drops. The same request sent again gets the same
// answer and changes nothing; after an answer that was taken, it is applied.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "client_answer.h"
#include "client_requests.h"
#include "http_client.h"
#include "server/warehouse/service_error.h"
#include "test_server.h"
#include "warehouse_checks.h"

namespace harvo::server::testing {
namespace {

constexpr std::int64_t kMe = 5087;

// Sends one request, reads its whole answer, then resets the connection: the
// server sees its answer written, but never that the client took it.
std::string PostAndCut(std::uint16_t port, const std::string& envelope) {
    HttpClient client(port);
    return client.PostAndCut(envelope, HttpClient::CutAfter::WholeAnswer).value_or("");
}

// The server marks the answer lost once it sees the reset, on its own time.
void AwaitLost(TestServer& server) {
    while (server.Scalar("SELECT count(*) FROM last_writes WHERE delivered = 0") == 0) {
        std::this_thread::yield();
    }
}

struct Write {
    const char* what;
    const char* function;
    // Prepares the warehouse (on its own connection) and returns the body.
    std::function<std::string(TestServer&, HttpClient&)> body;
};

// What the warehouse holds, as numbers that change with any change of stock.
struct Snapshot {
    std::int64_t ledger, stock, items, picks;
    bool operator==(const Snapshot&) const = default;
};

Snapshot Take(TestServer& server) {
    return {
        server.Scalar("SELECT count(*) FROM ledger WHERE kind <> 'repeat'"),
        server.Scalar("SELECT coalesce(sum(id * quantity), 0) FROM stock_lines"),
        server.Scalar("SELECT coalesce(sum(id * stock_line_id * present), 0) FROM unique_items"),
        server.Scalar("SELECT coalesce(sum(id * (done + 2 * coalesce(quantity_picked, 0))), 0) "
                      "FROM pick_lines")};
}

std::int64_t ItemId(TestServer& server, std::int64_t code) {
    return server.Scalar("SELECT id FROM unique_items WHERE code = " + std::to_string(code));
}

const Write kWrites[] = {
    {"move", "HARVOMOVESTOCK",
     [](TestServer& s, HttpClient&) {
         return MoveBody(kMe, s.LocationId("A-01-02"), 3, 2, {}, s.LocationId("A-03-01"));
     }},
    {"count", "HARVOSTOCKCOUNT",
     [](TestServer& s, HttpClient&) {
         return StockCountBody(kMe, s.LocationId("A-01-01"), 1, 26);
     }},
    {"correction", "HARVOSTOCKCORRECTION",
     [](TestServer& s, HttpClient&) {
         return CorrectionBody(kMe, s.LocationId("A-01-01"), 1,
                               {ItemId(s, 100001), ItemId(s, 100004)});
     }},
    {"pick confirmation", "HARVOPICKLINEANDQUANTITY",
     [](TestServer& s, HttpClient& client) {
         EXPECT_TRUE(client.Call("HARVOPICKLIST", PickListBody(kMe, 1, "A")).ok());
         const std::int64_t list = 1;
         const Picked confirm{10, s.LocationId("A-01-01"), 4};
         return PickLineBody(kMe, &list, &confirm);
     }},
};

// The repeats on either engine; the store keeps the record in the write's
// own transaction on both.
class Repeat : public ::testing::TestWithParam<Engine> {};

TEST_P(Repeat, AWriteSentAgainAfterACutAnswerGetsThatAnswerAndChangesNothing) {
    for (const Write& write : kWrites) {
        SCOPED_TRACE(write.what);
        TestServer server(GetParam());
        HttpClient setup(server.port());
        const std::string envelope =
            Envelope(ServiceHeader(write.function, Device{}), write.body(server, setup));
        const Snapshot before = Take(server);
        const std::string lost = PostAndCut(server.port(), envelope);
        ASSERT_TRUE(ClientAnswer::Read(lost, "").code.empty()) << lost;
        const Snapshot applied = Take(server);
        EXPECT_NE(applied, before);
        AwaitLost(server);

        HttpClient again(server.port());
        const HttpAnswer repeat = again.Post(envelope);
        EXPECT_EQ(repeat.status, 200);
        EXPECT_EQ(repeat.body, lost);
        EXPECT_EQ(Take(server), applied);
        EXPECT_EQ(server.Scalar("SELECT count(*) FROM ledger WHERE kind = 'repeat'"), 1);
        EXPECT_NE(server.log().find("repeat"), std::string::npos);
        EXPECT_EQ(server.Violations(), std::vector<std::string>{});
    }
}

TEST_P(Repeat, TheSameMoveAfterADeliveredAnswerIsAppliedAgain) {
    TestServer server(GetParam());
    HttpClient client(server.port());
    const std::string body =
        MoveBody(kMe, server.LocationId("A-01-02"), 3, 2, {}, server.LocationId("A-03-01"));
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(client.Call("HARVOMOVESTOCK", body).ok());
    }
    EXPECT_EQ(server.Scalar("SELECT quantity FROM stock_lines WHERE id = 3"), 6);
    EXPECT_EQ(server.Scalar("SELECT count(*) FROM ledger WHERE kind = 'repeat'"), 0);
}

// A client that reads its answer and stays quiet has taken it once its end
// acknowledged every byte: the record says so, so not even a server that dies
// next takes the same move again for a repeat.
TEST_P(Repeat, AnAnswerAcknowledgedByAQuietClientCountsAsTaken) {
    TestServer server(GetParam(), [](ServerOptions& options) {
        options.idleTimeout = std::chrono::milliseconds(100);
    });
    const std::string body =
        MoveBody(kMe, server.LocationId("A-01-02"), 3, 2, {}, server.LocationId("A-03-01"));
    {
        HttpClient quiet(server.port());
        ASSERT_TRUE(quiet.Call("HARVOMOVESTOCK", body).ok());
        while (server.Scalar("SELECT count(*) FROM last_writes WHERE delivered = 1") == 0) {
            std::this_thread::yield();
        }
    }
    HttpClient again(server.port());
    ASSERT_TRUE(again.Call("HARVOMOVESTOCK", body).ok());
    EXPECT_EQ(server.Scalar("SELECT quantity FROM stock_lines WHERE id = 3"), 6);
    EXPECT_EQ(server.Scalar("SELECT count(*) FROM ledger WHERE kind = 'repeat'"), 0);
}

TEST_P(Repeat, AnotherRequestInBetweenOrAnotherBodyIsApplied) {
    TestServer server(GetParam());
    const std::int64_t source = server.LocationId("A-01-02");
    const std::int64_t target = server.LocationId("A-03-01");
    const std::string two = Envelope(ServiceHeader("HARVOMOVESTOCK", Device{}),
                                     MoveBody(kMe, source, 3, 2, {}, target));
    const std::string one = Envelope(ServiceHeader("HARVOMOVESTOCK", Device{}),
                                     MoveBody(kMe, source, 3, 1, {}, target));
    PostAndCut(server.port(), two);
    PostAndCut(server.port(), one);
    // The last write was the move of one: two pieces again are a new move.
    PostAndCut(server.port(), two);
    EXPECT_EQ(server.Scalar("SELECT quantity FROM stock_lines WHERE id = 3"), 5);
    EXPECT_EQ(server.Scalar("SELECT count(*) FROM ledger WHERE kind = 'repeat'"), 0);
}

TEST_P(Repeat, ARepeatAfterTheWindowIsApplied) {
    TestServer server(GetParam(), [](ServerOptions& options) {
        options.repeatWindow = std::chrono::milliseconds(-1);
    });
    const std::string two = Envelope(
        ServiceHeader("HARVOMOVESTOCK", Device{}),
        MoveBody(kMe, server.LocationId("A-01-02"), 3, 2, {}, server.LocationId("A-03-01")));
    PostAndCut(server.port(), two);
    AwaitLost(server);
    PostAndCut(server.port(), two);
    EXPECT_EQ(server.Scalar("SELECT quantity FROM stock_lines WHERE id = 3"), 6);
}

TEST(RepeatOnSqlite, TheRememberedAnswerAndItsDeliveryHoldAcrossARestart) {
    TempFolder folder;
    const std::string path = (folder.path() / "w.db").string();
    const DeviceCredentials device{"DEMO", "HH01", std::nullopt};
    {
        SqliteStore store(path);
        FillTestWarehouse(store);
        const auto serial = store.RememberAnswer(device, "HARVOMOVESTOCK", "<m/>", "answer", 1000);
        ASSERT_TRUE(serial);
        EXPECT_FALSE(store.RepeatedAnswer(device, "HARVOMOVESTOCK", "<m/>", 1000));
        store.MarkUndelivered(device, *serial);
    }
    {
        SqliteStore store(path);
        const auto answer = store.RepeatedAnswer(device, "HARVOMOVESTOCK", "<m/>", 1000);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->first, "answer");
        // Its delivery is open again, which counts as delivered while the
        // server runs.
        EXPECT_FALSE(store.RepeatedAnswer(device, "HARVOMOVESTOCK", "<m/>", 1000));
        EXPECT_FALSE(
            store.RepeatedAnswer({"DEMO", "HH02", std::nullopt}, "HARVOMOVESTOCK", "<m/>", 0));
    }
    // The server stopped before it learned whether the answer arrived: it
    // counts as not delivered, until the client takes the repeated answer.
    SqliteStore store(path);
    store.MarkOpenDeliveriesLost();
    const auto again = store.RepeatedAnswer(device, "HARVOMOVESTOCK", "<m/>", 1000);
    ASSERT_TRUE(again);
    store.MarkDelivered(device, again->second);
    store.MarkOpenDeliveriesLost();
    EXPECT_FALSE(store.RepeatedAnswer(device, "HARVOMOVESTOCK", "<m/>", 1000));
}

// The record of a write is part of its transaction: kept exactly when the
// write is, so no crash in between can leave a change unprotected or protect
// one that never happened.
TEST_P(Repeat, AWriteAndItsRecordCommitTogetherOrNotAtAll) {
    TestServer server(GetParam());
    WarehouseStore& store = server.warehouse();
    const DeviceCredentials device{"DEMO", "HH01", kMe};
    auto scalar = [&](const std::string& sql) { return server.Scalar(sql); };
    const LocationAnswer from = store.FindLocation(device, {-1, "A-01-02"});
    const LocationAnswer to = store.FindLocation(device, {-1, "A-03-01"});

    LastWrite move{"HARVOMOVESTOCK", "<move/>", 1000, "moved", {}, std::nullopt};
    store.MoveStock(device, {from.SLID, 3, 2, {}, to.SLID}, &move);
    ASSERT_TRUE(move.serial);
    EXPECT_EQ(scalar("SELECT count(*) FROM last_writes WHERE request = '<move/>' AND answer = "
                     "'moved' AND serial = " +
                     std::to_string(*move.serial)),
              1);

    // A refusal keeps nothing, and the last record stays.
    LastWrite refused{"HARVOMOVESTOCK", "<too-many/>", 2000, "moved", {}, std::nullopt};
    EXPECT_THROW(store.MoveStock(device, {from.SLID, 3, 1000, {}, to.SLID}, &refused),
                 ServiceError);
    EXPECT_FALSE(refused.serial);

    // A pick confirmation whose answer cannot be built is rolled back whole:
    // the line stays open and nothing is remembered of it.
    store.TakePickList(device, {1, "A"});
    const std::int64_t ledger = scalar("SELECT count(*) FROM ledger");
    LastWrite pick{"HARVOPICKLINEANDQUANTITY", "<pick/>", 3000, {}, {}, std::nullopt};
    pick.pickAnswer = [](const PickLineAnswer&) -> std::string {
        throw std::runtime_error("no answer");
    };
    const PickedLine line{10, store.FindLocation(device, {-1, "A-01-01"}).SLID, 4};
    EXPECT_THROW(store.PickLine(device, {1, line}, &pick), std::runtime_error);
    EXPECT_EQ(scalar("SELECT count(*) FROM pick_lines WHERE done = 1"), 0);
    EXPECT_EQ(scalar("SELECT count(*) FROM ledger"), ledger);
    EXPECT_EQ(scalar("SELECT count(*) FROM last_writes WHERE request = '<move/>'"), 1);

    pick.pickAnswer = [](const PickLineAnswer& answer) {
        return "next " + std::to_string(answer.line ? answer.line->PS : 0);
    };
    const PickLineAnswer next = store.PickLine(device, {1, line}, &pick);
    ASSERT_TRUE(next.line);
    EXPECT_EQ(scalar("SELECT count(*) FROM last_writes WHERE request = '<pick/>' AND answer = "
                     "'next " +
                     std::to_string(next.line->PS) + "'"),
              1);
}

INSTANTIATE_TEST_SUITE_P(Engines, Repeat, ::testing::ValuesIn(kEngines),
                         [](const auto& info) { return EngineName(info.param); });

} // namespace
} // namespace harvo::server::testing
