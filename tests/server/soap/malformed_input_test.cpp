// Requests no well-behaved client sends: each is refused with a SOAP fault, an
// error answer or HTTP 4xx, changes nothing in the store, and leaves the
// server serving.
#include <limits>
#include <regex>

#include <gtest/gtest.h>

#include "client_answer.h"
#include "client_requests.h"
#include "hostile_requests.h"
#include "http_client.h"
#include "server/warehouse/request_limits.h"
#include "test_server.h"
#include "warehouse_checks.h"
#include "wire/xml_escape.h"

namespace harvo::server::testing {
namespace {

constexpr std::size_t kMaxBody = 64 * 1024;

// The whole table runs on both engines: what reaches the store must be refused
// alike and change nothing on either.
class MalformedInput : public ::testing::TestWithParam<Engine> {
protected:
    // Folds four figures into one number: a new ledger row adds 1, a piece of stock 1000, a count
    // session 1,000,000 and a step in a pick list's status 100,000,000. The value means nothing by
    // itself and is only compared with an earlier one. A move leaves the sum of quantities as it
    // was, so the ledger rows have to show it.
    std::int64_t Fingerprint() {
        return server.Scalar("SELECT (SELECT count(*) FROM ledger) + (SELECT sum(quantity) FROM "
                             "stock_lines) * 1000 + (SELECT count(*) FROM count_sessions) * "
                             "1000000 + (SELECT sum(status) FROM pick_lists) * 100000000");
    }

    // Declared before move and moveEnvelope, whose initialisers need its location ids. GoogleTest
    // sets the parameter before it builds the fixture, so GetParam() can be used here.
    TestServer server{GetParam(),
                      [](ServerOptions& options) { options.limits.bodyBytes = kMaxBody; }};
    // A request that would change stock if it got through.
    const std::string move =
        MoveBody(5087, server.LocationId("A-01-02"), 3, 1, {}, server.LocationId("A-03-01"));
    const std::string moveEnvelope = Envelope(ServiceHeader("HARVOMOVESTOCK", Device{}), move);
};

TEST_P(MalformedInput, IsRefusedAndChangesNothing) {
    const std::int64_t before = Fingerprint();
    const std::vector<HostileRequest> cases = HostileRequests(kMaxBody, move, moveEnvelope);
    for (const HostileRequest& c : cases) {
        const HttpAnswer answer = RawExchange(server.port(), c.bytes, c.after);
        EXPECT_EQ(answer.status, c.status) << c.what;
        // The status alone would also accept a request refused for another reason, so each case
        // names text its answer must contain.
        EXPECT_NE(answer.body.find(c.marker), std::string::npos) << c.what << ": " << answer.body;
        // Checked after each case, so the first failure names the request that changed the store.
        EXPECT_EQ(Fingerprint(), before) << c.what;
    }
    // Still serving.
    HttpClient client(server.port());
    EXPECT_TRUE(client.Call("HARVOSETTINGS", SettingsBody("DEMO", "HH01")).ok());
}

TEST_P(MalformedInput, NumbersThatAreNotNumbersMakeTheRequestUnreadable) {
    const std::int64_t before = Fingerprint();
    HttpClient client(server.port());
    // A number with a letter behind it, a required field left out, and a number of twenty digits,
    // above the 2^63-1 of a signed 64-bit integer. All three give HRVO001; 2x must not be read as
    // 2.
    const std::string cases[] = {
        RequestDocument("HarvoMoveStockRequest",
                        "<MobileDevice_ID xmlns=\"\">5087</MobileDevice_ID>"
                        "<SourceStockroomLocation_ID xmlns=\"\">2x</SourceStockroomLocation_ID>"),
        RequestDocument("HarvoMoveStockRequest",
                        "<MobileDevice_ID xmlns=\"\">5087</MobileDevice_ID>"),
        RequestDocument("HarvoMoveStockRequest",
                        "<MobileDevice_ID xmlns=\"\">99999999999999999999</MobileDevice_ID>"),
    };
    for (const std::string& body : cases) {
        EXPECT_EQ(client.Call("HARVOMOVESTOCK", body).code, "HRVO001") << body;
    }
    EXPECT_EQ(Fingerprint(), before);
}

TEST_P(MalformedInput, StandardSoapClientsMayChooseTheirOwnPrefixesAndActions) {
    const std::string header = ServiceHeader("HARVOSETTINGS", Device{});
    const std::string body = SettingsBody("DEMO", "HH01");
    // Differs from the handheld's form in its prefixes, its encoding, an empty Header and a
    // String_2 in CDATA instead of escaped text. Namespaces and local names stay the same, and
    // those must be enough for the server to find the call.
    const std::string renamed =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><S:Envelope "
        "xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\"><S:Header/><S:Body><z:"
        "processRequest xmlns:z=\"urn:ZEV\"><String_1>" +
        EscapeXmlText(header) + "</String_1><String_2><![CDATA[" + body +
        "]]></String_2></z:processRequest></S:Body></S:Envelope>";
    HttpClient client(server.port());
    // An empty value, two quotes, the bare operation name and the quoted action of the WSDL must
    // all lead to the same answer.
    for (const char* action : {"", "\"\"", "processRequest", "\"urn:ZEV#processRequest\""}) {
        const HttpAnswer answer = client.Post(renamed, action);
        EXPECT_EQ(answer.status, 200) << action;
        EXPECT_TRUE(ClientAnswer::Read(answer.body, "HarvoSettingsResponse").ok()) << action;
    }
}

TEST_P(MalformedInput, ChunkedRequestsWithinTheLimitsAreServed) {
    const std::string settings =
        Envelope(ServiceHeader("HARVOSETTINGS", Device{}), SettingsBody("DEMO", "HH01"));
    struct Case {
        const char* what;
        std::string bytes;
    };
    // The last case adds up to 4096 bytes: 3 for the final chunk line, 5 for the field name with
    // colon and blank, 4084 for the value, 2 for its line end and 2 for the blank line.
    const Case cases[] = {
        {"no extension, no trailer", ChunkedWith(settings, "", "")},
        {"an extension on every chunk", ChunkedWith(settings, ";name=\"value\"", "", 512)},
        {"16 trailer fields", ChunkedWith(settings, "", Fields(16, 8))},
        {"a trailer of 4 KiB",
         // "0\r\n", the field and the blank line.
         ChunkedWith(settings, "", "X-T: " + std::string(4084, 'v') + "\r\n")},
    };
    for (const Case& c : cases) {
        const HttpAnswer answer = RawExchange(server.port(), c.bytes);
        EXPECT_EQ(answer.status, 200) << c.what;
        EXPECT_TRUE(ClientAnswer::Read(answer.body, "HarvoSettingsResponse").ok()) << c.what;
    }
}

TEST_P(MalformedInput, ExpectContinueIsAnsweredBeforeTheBodyIsSent) {
    const std::string settings =
        Envelope(ServiceHeader("HARVOSETTINGS", Device{}), SettingsBody("DEMO", "HH01"));
    HttpClient client(server.port());
    // Only the head is sent. Its Content-Length announces a body that follows after the 100, so a
    // server that waited for the body first would leave both sides waiting.
    const HttpAnswer proceed = client.Raw(
        "POST /x/ZEVGenericWebService HTTP/1.1\r\nHost: 127.0.0.1\r\nExpect: 100-continue\r\n"
        "Connection: close\r\nContent-Length: " +
        std::to_string(settings.size()) + "\r\n\r\n");
    EXPECT_EQ(proceed.status, 100);
    const HttpAnswer answer = client.Raw(settings);
    EXPECT_EQ(answer.status, 200);
    EXPECT_TRUE(ClientAnswer::Read(answer.body, "HarvoSettingsResponse").ok());
}

// Quantities beyond the limit, up to 2^63-1, once passed a count and then
// overflowed in the answers and in a move.
TEST_P(MalformedInput, QuantitiesOutsideTheirRangeAreRefusedAndNothingOverflows) {
    HttpClient client(server.port());
    const std::int64_t location = server.LocationId("A-01-01");
    const std::int64_t target = server.LocationId("A-03-01");
    const std::int64_t line = server.Scalar(
        "SELECT sl.id FROM stock_lines sl JOIN locations l ON l.id = sl.location_id JOIN sizes z "
        "ON z.id = sl.size_id WHERE l.scan_code = 'A-01-01' AND z.code = 'M'");
    const std::int64_t max = RequestLimits::kMaxQuantity;
    const std::int64_t top = std::numeric_limits<std::int64_t>::max();
    const std::int64_t bottom = std::numeric_limits<std::int64_t>::min();
    const std::int64_t before = Fingerprint();
    // One above the limit, the two largest 64-bit values, and the negative side; max itself is
    // taken further down. The braces around -1 give it the type of the others, which the list
    // needs.
    for (const std::int64_t counted : {max + 1, top - 1, top, std::int64_t{-1}, bottom}) {
        EXPECT_EQ(
            client.Call("HARVOSTOCKCOUNT", StockCountBody(5087, location, line, counted)).code,
            "HRVO029")
            << counted;
    }
    for (const std::int64_t moved : {max + 1, top - 1, top}) {
        EXPECT_EQ(
            client.Call("HARVOMOVESTOCK", MoveBody(5087, location, line, moved, {}, target)).code,
            "HRVO040")
            << moved;
    }
    EXPECT_EQ(
        client.Call("HARVOMOVESTOCK", MoveBody(5087, location, line, bottom, {}, target)).code,
        "HRVO044");
    // Written by hand because 9223372036854775808 is 2^63, one more than a std::int64_t can hold,
    // so it cannot be passed as the other counts are. It already fails as a number, hence HRVO001
    // and not HRVO029.
    const std::string past = RequestDocument(
        "HarvoStockCountRequest",
        "<MobileDevice_ID xmlns=\"\">5087</MobileDevice_ID><StockroomLocation_ID xmlns=\"\">" +
            std::to_string(location) +
            "</StockroomLocation_ID><CountedLines xmlns=\"\"><CountedLine xmlns=\"\" "
            "StockroomLocation_ID=\"" +
            std::to_string(location) + "\" StockReservationPerGrade_ID=\"" + std::to_string(line) +
            "\" QtyCounted=\"9223372036854775808\"/></CountedLines>");
    EXPECT_EQ(client.Call("HARVOSTOCKCOUNT", past).code, "HRVO001");
    EXPECT_EQ(Fingerprint(), before);

    // The largest count is taken; the sums built on it stay exact.
    ASSERT_TRUE(client.Call("HARVOSTOCKCOUNT", StockCountBody(5087, location, line, max)).ok());
    const ClientAnswer items = client.Call("HARVOSTOCKEDITEMS", StockedItemsBody(5087, location));
    ASSERT_TRUE(items.ok());
    // Without this flag the loop would pass when the line is missing from the answer.
    bool seen = false;
    for (const pugi::xml_node item : items.root.child("MoveItemLines").children()) {
        if (ClientAnswer::AttrInt(item, "SRG") == line) {
            seen = true;
            EXPECT_EQ(ClientAnswer::AttrInt(item, "QUC"), max);
        }
    }
    EXPECT_TRUE(seen);
    ASSERT_TRUE(
        client.Call("HARVOMOVESTOCK", MoveBody(5087, location, line, max - 3, {}, target)).ok());
    EXPECT_EQ(server.Scalar("SELECT sum(quantity) FROM stock_lines WHERE location_id = " +
                            std::to_string(target)),
              max - 3);
    EXPECT_TRUE(server.Violations().empty());
}

// Spaces, quotes and line ends in the header's codes once went into the log as
// they were, so a refused request could log "code=OK" or a line of its own.
TEST_P(MalformedInput, RequestValuesCannotForgeLogFields) {
    HttpClient client(server.port());
    // The plant code holds a blank and a false code=OK; the device code holds a quote, a line end
    // and the start of a second log line. The body is an ordinary one, so the refusal comes from
    // the header.
    const Device forger{"DEMO code=OK", "HH01\"\n2026-01-01T00:00:00Z 127.0.0.1 code=OK", 5087};
    EXPECT_EQ(client.Call("HARVOSETTINGS", SettingsBody("DEMO", "HH01"), forger).code, "1");
    // One line; the device is one quoted field, the code the service's.
    const std::regex line(R"(\S+ 127\.0\.0\.1 device="DEMO code=OK/HH01\\"\\x0a2026-[^"\\]*" )"
                          R"(function=HARVOSETTINGS code=1 ms=[0-9]+\n)");
    // The pattern has to cover the entire log, so a second line would fail it. Inside the quoted
    // field the quote appears behind a backslash and the line end as \x0a.
    EXPECT_TRUE(std::regex_match(server.log(), line)) << server.log();
}

INSTANTIATE_TEST_SUITE_P(Engines, MalformedInput, ::testing::ValuesIn(kEngines),
                         [](const auto& info) { return EngineName(info.param); });

// Within the default body limit a document nests 100,000 deep; the parser's
// tree is walked without recursion, so the depth is found whatever hides it.
TEST(MalformedInputAtDefaultLimits, AMoveNested100000DeepBehindAProcessingInstructionIsRefused) {
    // No body limit is set here: 100,000 nested elements need at least 7 bytes each, 700,000 in
    // all, and the fixture's 64 KiB would refuse them for their size before their depth.
    TestServer server;
    const std::string move =
        MoveBody(5087, server.LocationId("A-01-02"), 3, 1, {}, server.LocationId("A-03-01"));
    const std::string envelope = Envelope(ServiceHeader("HARVOMOVESTOCK", Device{}), move);
    // The processing instruction ends only at ?>, so the earlier > and the comment opening inside
    // it are mere content. A scan that took them as markup would treat the rest as a comment and
    // miss the nesting, which is put in just before the end of the Body.
    const std::string hidden =
        "<?pi > <!-- ?>" + Replaced(envelope.substr(envelope.find("<soap:Envelope")),
                                    "</soap:Body>", Nested(100000) + "</soap:Body>");
    const std::int64_t ledger = server.Scalar("SELECT count(*) FROM ledger");
    const HttpAnswer answer = RawExchange(server.port(), Post(hidden));
    EXPECT_EQ(answer.status, 500);
    EXPECT_NE(answer.body.find("nests too deeply"), std::string::npos) << answer.body;
    EXPECT_EQ(server.Scalar("SELECT count(*) FROM ledger"), ledger);
}

} // namespace
} // namespace harvo::server::testing
