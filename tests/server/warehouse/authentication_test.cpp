// Every request names its device by plant and device code in the header and by
// MobileDevice_ID in the body; a device only ever sees its own plant.
#include <gtest/gtest.h>

#include "client_answer.h"
#include "client_requests.h"
#include "http_client.h"
#include "server/warehouse/service_error.h"
#include "test_server.h"

namespace harvo::server::testing {
namespace {

class Authentication : public ::testing::Test {
protected:
    // Folds two counters into one number: ledger rows times 1000 plus the pick lists whose status
    // is no longer 10. With 12 ledger rows and one such list it gives 12001, so a new row or a
    // list handed out shows in a single comparison.
    std::int64_t Changes() {
        return server.Scalar("SELECT (SELECT count(*) FROM ledger) * 1000 + (SELECT count(*) "
                             "FROM pick_lists WHERE status != 10)");
    }

    // Must be declared before client, whose initializer asks the running server for its port.
    TestServer server;
    HttpClient client{server.port()};
};

TEST_F(Authentication, RequestsOfUnknownOrMismatchedDevicesGetTheInvalidUserAnswer) {
    const Device hh01;
    const Device unknownPlant{"NOPE", "HH01", 5087};
    const Device unknownDevice{"DEMO", "HH99", 5087};
    const Device otherPlantsDevice{"DEMO", "OT01", 6001};
    const std::int64_t location = server.LocationId("A-01-01");
    struct Case {
        const char* what;
        Device device;
        const char* function;
        std::string body;
    };
    // The mistake sits in the header, in the body or in both. The move pairs a bad header with the
    // valid id 5087; the count does the reverse, with a known device sending the id 5089.
    const Case cases[] = {
        {"unknown plant", unknownPlant, "HARVOSETTINGS", SettingsBody("NOPE", "HH01")},
        {"unknown device", unknownDevice, "HARVOSETTINGS", SettingsBody("DEMO", "HH99")},
        {"device of another plant", otherPlantsDevice, "HARVOSETTINGS",
         SettingsBody("DEMO", "OT01")},
        {"body names another device", hh01, "HARVOSETTINGS", SettingsBody("DEMO", "HH02")},
        {"empty codes", Device{"", "", 0}, "HARVOSETTINGS", SettingsBody("", "")},
        {"another device's id", hh01, "HARVOPICKLIST", PickListBody(5088, 1, "A")},
        {"id of none", hh01, "HARVOSTOCKEDITEMS", StockedItemsBody(-1, location)},
        {"unknown plant moving", unknownPlant, "HARVOMOVESTOCK",
         MoveBody(5087, location, 1, 1, {}, server.LocationId("A-03-01"))},
        {"another device's id counting", hh01, "HARVOSTOCKCOUNT",
         StockCountBody(5089, location, 1, 0)},
    };
    for (const Case& c : cases) {
        const ClientAnswer answer = client.Call(c.function, c.body, c.device);
        // Every case gets the same code and text, so the answer does not tell the sender which
        // part was wrong.
        EXPECT_EQ(answer.code, "1") << c.what;
        EXPECT_EQ(answer.message, wire::kInvalidUserMessage) << c.what;
    }
    // Both sides hold the same ledger term, so this passes while every pick list still has status
    // 10.
    EXPECT_EQ(Changes(), server.Scalar("SELECT count(*) FROM ledger") * 1000);
}

TEST_F(Authentication, ObjectsOfAnotherPlantAreUnknownToADevice) {
    const std::int64_t before = Changes();
    const std::int64_t mine = server.LocationId("A-01-01");
    const std::int64_t theirs = server.LocationId("O-01-01");
    struct Case {
        const char* what;
        const char* function;
        std::string body;
        const char* code;
    };
    // HRVO030 and HRVO020 are also what ids that do not exist get in flow_test.cpp, so these codes
    // do not tell a foreign location or item from a missing one. The two moves try the foreign
    // location once as source and once as target.
    const Case cases[] = {
        {"pick list in their stockroom", "HARVOPICKLIST", PickListBody(5087, 3, "-1"), "HRVO010"},
        {"their location scanned", "HARVOSTOCKROOMLOCATION",
         LocationBody(5087, -1, "-1", "O-01-01", -1), "HRVO030"},
        {"their location's stock", "HARVOSTOCKEDITEMS", StockedItemsBody(5087, theirs), "HRVO030"},
        {"their location counted", "HARVOCOUNTLINE", CountLineBody(5087, theirs), "HRVO030"},
        {"their item scanned", "HARVOUNIQUESTOCKITEM", UniqueItemBody(5087, mine, 1, "900001", 0),
         "HRVO020"},
        {"their stock moved", "HARVOMOVESTOCK", MoveBody(5087, theirs, 1001, 1, {}, mine),
         "HRVO030"},
        {"stock moved to them", "HARVOMOVESTOCK", MoveBody(5087, mine, 1, 1, {}, theirs),
         "HRVO030"},
        {"their stock line counted here", "HARVOSTOCKCOUNT", StockCountBody(5087, mine, 1001, 3),
         "HRVO043"},
        {"their item taken by correction", "HARVOSTOCKCORRECTION",
         CorrectionBody(5087, mine, 1, {9001}), "HRVO020"},
        {"their pick list", "HARVOPICKLINEANDQUANTITY",
         [] {
             // PickLineBody takes the list id by address, so it needs a named variable that lives
             // until the body is built.
             const std::int64_t list = 90;
             return PickLineBody(5087, &list, nullptr);
         }(),
         "HRVO011"},
    };
    for (const Case& c : cases) {
        const ClientAnswer answer = client.Call(c.function, c.body);
        EXPECT_EQ(answer.code, c.code) << c.what;
    }
    EXPECT_EQ(Changes(), before);
    EXPECT_EQ(server.Scalar("SELECT quantity FROM stock_lines WHERE id = 1001"), 5);
}

} // namespace
} // namespace harvo::server::testing
