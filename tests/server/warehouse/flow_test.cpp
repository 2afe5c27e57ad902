// Whole jobs as an operator works them: picking a list, counting with and
// without differences, correcting unique items, moving stock. After each test
// the warehouse's invariants must still hold.
#include <gtest/gtest.h>

#include "client_answer.h"
#include "client_requests.h"
#include "http_client.h"
#include "test_server.h"
#include "warehouse_checks.h"

namespace harvo::server::testing {
namespace {

// The id that goes into the request bodies; 5087 is HH01 of plant DEMO. Calls for another device
// pass their own id and Device.
constexpr std::int64_t kMe = 5087;

// Every flow runs on both engines.
class Flow : public ::testing::TestWithParam<Engine> {
protected:
    // Runs before the fixture's members are destroyed, so the server can still be asked, and also
    // after an ASSERT ended the test early.
    void TearDown() override { EXPECT_EQ(server.Violations(), std::vector<std::string>{}); }

    // Gives only the non-unique pieces of a line; its unique items are rows in unique_items with
    // present = 1.
    std::int64_t Quantity(std::int64_t stockLine) {
        return server.Scalar("SELECT quantity FROM stock_lines WHERE id = " +
                             std::to_string(stockLine));
    }
    std::int64_t LedgerRows() { return server.Scalar("SELECT count(*) FROM ledger"); }

    // Without picked it asks for the line to work next; with picked it confirms that line, and the
    // answer already carries the following one or, at the end, none.
    ClientAnswer PickLine(std::int64_t list, const Picked* picked = nullptr) {
        return client.Call("HARVOPICKLINEANDQUANTITY", PickLineBody(kMe, &list, picked));
    }
    // srg is the stock line's id. quantity is all that was counted there, unique items included;
    // the server takes off those present to get the non-unique rest.
    ClientAnswer Count(std::int64_t location, std::int64_t srg, std::int64_t quantity) {
        return client.Call("HARVOSTOCKCOUNT", StockCountBody(kMe, location, srg, quantity));
    }
    // Called after each count, it walks the lines of a location. HRVO028 says that none is left
    // and closes the count, so the call after that starts a new one.
    ClientAnswer NextCountLine(std::int64_t location) {
        return client.Call("HARVOCOUNTLINE", CountLineBody(kMe, location));
    }
    // quantity covers non-unique pieces only; unique items are named in uids by database id, not
    // by their code, and ItemId translates.
    ClientAnswer Move(std::int64_t source, std::int64_t srg, std::int64_t quantity,
                      const std::vector<std::int64_t>& uids, std::int64_t target) {
        return client.Call("HARVOMOVESTOCK", MoveBody(kMe, source, srg, quantity, uids, target));
    }
    std::int64_t ItemId(std::int64_t code) {
        return server.Scalar("SELECT id FROM unique_items WHERE code = " + std::to_string(code));
    }

    TestServer server{GetParam()};
    HttpClient client{server.port()};
};

TEST_P(Flow, AWholePickListIsWorkedLineByLineUntilFinished) {
    ASSERT_TRUE(client.Call("HARVOPICKLIST", PickListBody(kMe, 1, "A")).ok());
    const std::int64_t stockBefore = server.Scalar("SELECT sum(quantity) FROM stock_lines");
    ClientAnswer answer = PickLine(1);
    std::vector<std::int64_t> sequences;
    std::int64_t picked = 0;
    // StatusCode 20 means that lines are still open. An answer without the element reads as an
    // empty text in pugixml, so the loop ends on that too.
    while (std::string(answer.root.child("StatusCode").text().get()) == "20") {
        const std::int64_t ps = ClientAnswer::Int(answer.root.child("PickLine"), "PS");
        const std::int64_t slid = ClientAnswer::Int(answer.root.child("PickLine"), "SLID");
        if (ClientAnswer::Int(answer.root.child("PickLine"), "FSC") == 1) {
            // The line wants its location counted first: count every line
            // there, then ask again for the same line.
            for (ClientAnswer count = NextCountLine(slid); count.ok();
                 count = NextCountLine(slid)) {
                const auto c = count.root.child("CountLine");
                // Reports QTE back unchanged, so the forced count makes no difference to the stock
                // and the sum checked at the end stays comparable.
                ASSERT_TRUE(
                    Count(slid, ClientAnswer::Int(c, "SRG"), ClientAnswer::Int(c, "QTE")).ok());
            }
            answer = PickLine(1);
            ASSERT_EQ(ClientAnswer::Int(answer.root.child("PickLine"), "FSC"), 0);
            ASSERT_EQ(ClientAnswer::Int(answer.root.child("PickLine"), "PS"), ps);
        }
        sequences.push_back(ps);
        const Picked confirm{ps, slid, ClientAnswer::Int(answer.root.child("PickLine"), "QTP")};
        picked += confirm.qty;
        answer = PickLine(1, &confirm);
        ASSERT_TRUE(answer.ok()) << answer.code;
        // Ends the test if the server keeps handing out lines: the list has four, so a fifth would
        // mean a loop without end.
        ASSERT_LE(sequences.size(), 4u);
    }
    EXPECT_EQ(sequences, (std::vector<std::int64_t>{10, 20, 30, 40}));
    EXPECT_EQ(std::string(answer.root.child("StatusCode").text().get()), "30");
    EXPECT_FALSE(answer.root.child("PickLine"));
    EXPECT_EQ(server.Scalar("SELECT status FROM pick_lists WHERE id = 1"), 30);
    // Each line was confirmed with its full QTP and nothing was short, so the stock falls by
    // exactly the sum of the confirmed quantities.
    EXPECT_EQ(server.Scalar("SELECT sum(quantity) FROM stock_lines"), stockBefore - picked);
    // The finished list is done with; the next open one comes.
    const ClientAnswer next = client.Call("HARVOPICKLIST", PickListBody(kMe, 1, "A"));
    EXPECT_EQ(ClientAnswer::AttrInt(next.root.child("PickList"), "PLNR"), 5002);
}

TEST_P(Flow, ARepeatedPickConfirmationChangesNothing) {
    ASSERT_TRUE(client.Call("HARVOPICKLIST", PickListBody(kMe, 1, "A")).ok());
    const std::int64_t slid = server.LocationId("A-01-01");
    const Picked confirm{10, slid, 4};
    const ClientAnswer first = PickLine(1, &confirm);
    const std::int64_t rows = LedgerRows();
    const ClientAnswer again = PickLine(1, &confirm);
    ASSERT_TRUE(again.ok()) << again.code;
    // 24 pieces less the 4 of the first confirmation; a second booking would leave 16.
    EXPECT_EQ(Quantity(1), 20);
    EXPECT_EQ(LedgerRows(), rows);
    // The repeat is answered like the first time, with the next open line, so a device that lost
    // the answer can carry on.
    EXPECT_EQ(ClientAnswer::Int(again.root.child("PickLine"), "PS"),
              ClientAnswer::Int(first.root.child("PickLine"), "PS"));
}

TEST_P(Flow, PickConfirmationsOutsideTheLineAreRefused) {
    ASSERT_TRUE(client.Call("HARVOPICKLIST", PickListBody(kMe, 1, "A")).ok());
    const std::int64_t slid = server.LocationId("A-01-01");
    const std::int64_t rows = LedgerRows();
    struct Case {
        Picked picked;
        const char* code;
    };
    const Case cases[] = {
        {{10, slid, 5}, "HRVO013"},
        {{10, slid, -1}, "HRVO013"},
        {{15, slid, 1}, "HRVO012"},
        {{10, server.LocationId("A-01-02"), 1}, "HRVO012"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PickLine(1, &c.picked).code, c.code) << c.picked.ps << " " << c.picked.qty;
    }
    // A list that was never given to this device.
    EXPECT_EQ(PickLine(3).code, "HRVO011");
    EXPECT_EQ(LedgerRows(), rows);
    EXPECT_EQ(server.Scalar("SELECT count(*) FROM pick_lines WHERE done = 1"), 0);
}

TEST_P(Flow, ACountFirstLineIsPickedOnlyAfterItsLocationWasCountedSinceItWasHandedOut) {
    const std::int64_t slid = server.LocationId("A-01-02");
    // Goes on until HRVO028, which also closes the count; the second use below therefore starts
    // afresh. An ASSERT that fails in here leaves just the lambda, not the test.
    const auto countLocation = [&] {
        for (ClientAnswer count = NextCountLine(slid); count.ok(); count = NextCountLine(slid)) {
            const auto c = count.root.child("CountLine");
            ASSERT_TRUE(Count(slid, ClientAnswer::Int(c, "SRG"), ClientAnswer::Int(c, "QTE")).ok());
        }
    };
    // A count made before the line was handed out is not a count for it.
    countLocation();
    ASSERT_TRUE(client.Call("HARVOPICKLIST", PickListBody(kMe, 1, "A")).ok());
    const Picked first{10, server.LocationId("A-01-01"), 4};
    const ClientAnswer second = PickLine(1, &first);
    ASSERT_EQ(ClientAnswer::Int(second.root.child("PickLine"), "PS"), 20);
    ASSERT_EQ(ClientAnswer::Int(second.root.child("PickLine"), "FSC"), 1);

    const std::int64_t rows = LedgerRows();
    const Picked confirm{20, slid, 2};
    // Confirms without counting again; list, sequence and location all fit, so HRVO014 comes from
    // the missing count alone.
    const ClientAnswer refused = PickLine(1, &confirm);
    EXPECT_EQ(refused.code, "HRVO014");
    EXPECT_EQ(LedgerRows(), rows);
    EXPECT_EQ(server.Scalar("SELECT done FROM pick_lines WHERE pick_list_id = 1 AND sequence = 20"),
              0);

    countLocation();
    const ClientAnswer picked = PickLine(1, &confirm);
    ASSERT_TRUE(picked.ok()) << picked.code;
    EXPECT_EQ(ClientAnswer::Int(picked.root.child("PickLine"), "PS"), 30);
    EXPECT_EQ(server.Scalar("SELECT done FROM pick_lines WHERE pick_list_id = 1 AND sequence = 20"),
              1);
}

TEST_P(Flow, APickOfMoreThanIsThereEmptiesTheLineAndRecordsTheShortfall) {
    const std::int64_t slid = server.LocationId("A-01-01");
    // Counting 5 with three unique items present leaves two non-unique pieces.
    ASSERT_TRUE(Count(slid, 1, 5).ok());
    ASSERT_EQ(Quantity(1), 2);
    ASSERT_TRUE(client.Call("HARVOPICKLIST", PickListBody(kMe, 1, "A")).ok());
    // 4 are confirmed with 2 on the line: two pieces come off it and the other two become the
    // shortfall of -2.
    const Picked confirm{10, slid, 4};
    ASSERT_TRUE(PickLine(1, &confirm).ok());
    EXPECT_EQ(Quantity(1), 0);
    // The shortfall row stays out of the quantity rule in InvariantViolations; counted in, the
    // ledger would stand at -2 against a quantity of 0 when TearDown checks.
    EXPECT_EQ(server.Scalar("SELECT delta FROM ledger WHERE kind = 'shortfall'"), -2);
}

TEST_P(Flow, TwoDevicesNeverGetTheSameList) {
    const ClientAnswer mine = client.Call("HARVOPICKLIST", PickListBody(kMe, 1, "A"));
    const ClientAnswer theirs =
        client.Call("HARVOPICKLIST", PickListBody(5088, 1, "A"), Device{"DEMO", "HH02", 5088});
    // A device that asks again without finishing gets the list it already holds, so a repeated
    // request does not use up a second list.
    const ClientAnswer mineAgain = client.Call("HARVOPICKLIST", PickListBody(kMe, 1, "A"));
    EXPECT_EQ(ClientAnswer::AttrInt(mine.root.child("PickList"), "PLID"), 1);
    EXPECT_EQ(ClientAnswer::AttrInt(theirs.root.child("PickList"), "PLID"), 2);
    EXPECT_EQ(ClientAnswer::AttrInt(mineAgain.root.child("PickList"), "PLID"), 1);
    // HH02 cannot work HH01's list.
    const std::int64_t list = 1;
    EXPECT_EQ(client
                  .Call("HARVOPICKLINEANDQUANTITY", PickLineBody(5088, &list, nullptr),
                        Device{"DEMO", "HH02", 5088})
                  .code,
              "HRVO011");
}

TEST_P(Flow, ACountWithoutDifferenceChangesNoStockAndEndsWithNoMoreLines) {
    const std::int64_t slid = server.LocationId("A-01-03");
    const std::int64_t rows = LedgerRows();
    ClientAnswer line = NextCountLine(slid);
    ASSERT_TRUE(line.ok()) << line.code;
    EXPECT_EQ(ClientAnswer::Int(line.root.child("CountLine"), "QTE"), 40);
    ASSERT_TRUE(Count(slid, ClientAnswer::Int(line.root.child("CountLine"), "SRG"), 40).ok());
    // One count was enough for this location, so HRVO028 comes at once and the session is over.
    EXPECT_EQ(NextCountLine(slid).code, "HRVO028");
    EXPECT_EQ(LedgerRows(), rows);
    // The session ended; the next request starts a new count of the location.
    const ClientAnswer fresh = NextCountLine(slid);
    EXPECT_TRUE(fresh.ok()) << fresh.code;
    EXPECT_EQ(ClientAnswer::Int(fresh.root.child("CountLine"), "QTC"), 40);
}

TEST_P(Flow, ACountWithDifferenceIsCorrectedByTheScannedUniqueItems) {
    const std::int64_t slid = server.LocationId("A-01-01");
    // Line 1: 24 non-unique, items 100001-100003 present, 100004 missing.
    ASSERT_TRUE(Count(slid, 1, 26).ok());
    // 26 counted less the three unique items present leaves 23; before the count it was 24.
    EXPECT_EQ(Quantity(1), 23);
    // The operator finds 100001 and the missing 100004, not 100002 and 100003.
    for (const char* code : {"100001", "100004"}) {
        const ClientAnswer item =
            client.Call("HARVOUNIQUESTOCKITEM", UniqueItemBody(kMe, slid, 1, code, 1));
        ASSERT_TRUE(item.ok()) << code << " " << item.code;
    }
    // The items named settle what is present on the line: those present but not named become
    // missing, and a missing one that is named becomes present.
    const ClientAnswer corrected = client.Call(
        "HARVOSTOCKCORRECTION", CorrectionBody(kMe, slid, 1, {ItemId(100001), ItemId(100004)}));
    ASSERT_TRUE(corrected.ok()) << corrected.code;
    EXPECT_EQ(server.Scalar("SELECT count(*) FROM unique_items WHERE stock_line_id = 1 AND "
                            "present = 1"),
              2);
    EXPECT_EQ(server.Scalar("SELECT present FROM unique_items WHERE code = 100004"), 1);
    EXPECT_EQ(server.Scalar("SELECT present FROM unique_items WHERE code = 100002"), 0);
    // 26 counted, two of them unique: 24 non-unique pieces.
    EXPECT_EQ(Quantity(1), 24);
}

TEST_P(Flow, ACorrectionBringsAnItemFoundElsewhereToTheMatchingLineHere) {
    const std::int64_t here = server.LocationId("A-01-01");
    // 100031 is customer stock of JKT100 L A at B-01-01; line 2 here is the
    // same product as general stock.
    const ClientAnswer corrected =
        client.Call("HARVOSTOCKCORRECTION", CorrectionBody(kMe, here, 2, {ItemId(100031)}));
    ASSERT_TRUE(corrected.ok()) << corrected.code;
    // An item's place follows from its stock line, so the correction must have changed
    // stock_line_id.
    EXPECT_EQ(server.Scalar("SELECT sl.location_id FROM unique_items ui JOIN stock_lines sl ON "
                            "sl.id = ui.stock_line_id WHERE ui.code = 100031"),
              here);
    EXPECT_EQ(server.Scalar("SELECT sl.customer_id FROM unique_items ui JOIN stock_lines sl ON "
                            "sl.id = ui.stock_line_id WHERE ui.code = 100031"),
              1);
    EXPECT_EQ(server.Scalar("SELECT count(*) FROM unique_items WHERE stock_line_id = 11"), 1);
    // An item of another product is refused and changes nothing.
    const std::int64_t rows = LedgerRows();
    EXPECT_EQ(
        client.Call("HARVOSTOCKCORRECTION", CorrectionBody(kMe, here, 2, {ItemId(100011)})).code,
        "HRVO021");
    EXPECT_EQ(LedgerRows(), rows);
}

TEST_P(Flow, MovesOfNonUniqueAndUniqueStockKeepTheTotal) {
    const std::int64_t source = server.LocationId("A-01-02");
    const std::int64_t target = server.LocationId("A-03-01");
    const std::int64_t total = server.Scalar("SELECT sum(quantity) FROM stock_lines");
    ASSERT_TRUE(Move(source, 3, 4, {}, target).ok());
    EXPECT_EQ(Quantity(3), 6);
    EXPECT_EQ(server.Scalar("SELECT quantity FROM stock_lines WHERE location_id = " +
                            std::to_string(target) + " AND product_id = 2"),
              4);
    // A second move to the same target adds to the line created by the first.
    ASSERT_TRUE(Move(source, 3, 6, {}, target).ok());
    EXPECT_EQ(server.Scalar("SELECT count(*) FROM stock_lines WHERE location_id = " +
                            std::to_string(target)),
              1);
    EXPECT_EQ(server.Scalar("SELECT sum(quantity) FROM stock_lines"), total);

    // Unique items move alone, with their line created at the target.
    const std::int64_t pumpSource = server.LocationId("A-02-01");
    const std::int64_t pumpTarget = server.LocationId("A-03-02");
    // Quantity 0 is allowed because an item is named; 0 with no items is refused with HRVO042, as
    // RefusedMovesChangeNothing shows.
    const ClientAnswer unique = Move(pumpSource, 8, 0, {ItemId(100011)}, pumpTarget);
    ASSERT_TRUE(unique.ok()) << unique.code;
    EXPECT_EQ(server.Scalar("SELECT sl.location_id FROM unique_items ui JOIN stock_lines sl ON "
                            "sl.id = ui.stock_line_id WHERE ui.code = 100011"),
              pumpTarget);
    EXPECT_EQ(server.Scalar("SELECT count(*) FROM unique_items WHERE stock_line_id = 8"), 1);
}

TEST_P(Flow, RefusedMovesChangeNothing) {
    const std::int64_t source = server.LocationId("A-02-01");
    const std::int64_t target = server.LocationId("A-03-01");
    const std::int64_t rows = LedgerRows();
    struct Case {
        const char* what;
        std::int64_t srg, quantity;
        std::vector<std::int64_t> uids;
        std::int64_t target;
        const char* code;
    };
    const std::vector<Case> cases = {
        {"more than the stock", 8, 3, {}, target, "HRVO040"},
        {"same location", 8, 1, {}, source, "HRVO041"},
        {"nothing", 8, 0, {}, target, "HRVO042"},
        {"line elsewhere", 1, 1, {}, target, "HRVO043"},
        {"negative", 8, -1, {}, target, "HRVO044"},
        {"item of another line", 8, 1, {ItemId(100001)}, target, "HRVO022"},
        {"unknown item", 8, 1, {777777}, target, "HRVO020"},
        {"unknown target", 8, 1, {}, 999999, "HRVO030"},
        // The item is fine, the quantity is not: the whole move is refused.
        {"partly too much", 8, 5, {ItemId(100011)}, target, "HRVO040"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Move(source, c.srg, c.quantity, c.uids, c.target).code, c.code) << c.what;
    }
    // 100004 belongs to line 1 but is missing: it cannot be moved.
    EXPECT_EQ(Move(server.LocationId("A-01-01"), 1, 0, {ItemId(100004)}, target).code, "HRVO022");
    // One check after all the refusals is enough, as the ledger must not have grown by a single
    // row. TearDown then compares the stock with it.
    EXPECT_EQ(LedgerRows(), rows);
}

INSTANTIATE_TEST_SUITE_P(Engines, Flow, ::testing::ValuesIn(kEngines),
                         [](const auto& info) { return EngineName(info.param); });

// Tests the checker itself: it must be quiet on fresh data and speak up once stock is changed with
// no ledger row. It works on the SQLite store directly, so it is not run for each engine.
TEST(WarehouseChecks, SeeStockChangedBehindTheLedgersBack) {
    TestServer server;
    EXPECT_EQ(InvariantViolations(server.store()), std::vector<std::string>{});
    {
        // The block ends the life of db before InvariantViolations acquires its own.
        auto db = server.store().Acquire();
        db->Execute("UPDATE stock_lines SET quantity = quantity + 1 WHERE id = 3;"
                    "UPDATE unique_items SET stock_line_id = 2 WHERE code = 100001;");
    }
    EXPECT_EQ(InvariantViolations(server.store()).size(), 5u);
}

} // namespace
} // namespace harvo::server::testing
