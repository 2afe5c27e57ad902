// Each function called with requests written exactly as the handheld client
// writes them, and the answers read exactly as the client reads them.
#include <gtest/gtest.h>

#include <boost/asio.hpp>

#include "client_answer.h"
#include "client_requests.h"
#include "http_client.h"
#include "test_server.h"
#include "wire/service_constants.h"

namespace harvo::server::testing {
namespace {

// GoogleTest builds a new fixture object for each test, so each has its own TestServer and client;
// a pick list taken or a line counted in one test is not seen by the next. Tests that need an
// earlier step, such as a list already taken, perform it themselves.
class Conformance : public ::testing::Test {
protected:
    TestServer server;
    // Members are built in the order they are declared: the server must come before the client,
    // which needs its port, and it is destroyed after the client.
    HttpClient client{server.port()};
    const std::int64_t me = 5087;
};

// Checks the request builders as well as the server: the literal is compared with what Envelope,
// ServiceHeader and SettingsBody produce, so other tests can use the builders and still send the
// client's wording. Spacing counts too, such as the blank before 2.03. The two inner documents
// travel as escaped text in String_1 and String_2, which is why their angle brackets are written
// as entities.
TEST_F(Conformance, SettingsRequestWrittenByHandGetsTheDevicePlantAndStockrooms) {
    // The whole request as the client sends it for plant DEMO and device HH01.
    const std::string envelope =
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?><soap:Envelope "
        "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
        "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
        "soap:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\" "
        "xmlns:soap-enc=\"http://schemas.xmlsoap.org/soap/encoding/\"><soap:Body><ns0:"
        "processRequest xmlns:ns0=\"urn:ZEV\"><String_1>&lt;?xml version=&quot;1.0&quot; "
        "encoding=&quot;UTF-8&quot; standalone=&quot;yes&quot;?&gt;&lt;ZEVServiceHeader  "
        "xmlns=&quot;http://harvo.org/webservice/generated/xmlbindings/"
        "ZEVServiceHeader&quot;&gt;    &lt;messageID xmlns=&quot;&quot;&gt;ID001&lt;/"
        "messageID&gt;    &lt;transactionType xmlns=&quot;&quot;&gt;Retrieve&lt;/"
        "transactionType&gt;    &lt;function xmlns=&quot;&quot;&gt;HARVOSETTINGS&lt;/"
        "function&gt;    &lt;application xmlns=&quot;&quot;&gt;ZEV Harvo&lt;/application&gt;  "
        "  &lt;version xmlns=&quot;&quot;&gt; 2.03&lt;/version&gt;    &lt;customer "
        "xmlns=&quot;&quot;&gt;DEMO&lt;/customer&gt;    &lt;webuser "
        "xmlns=&quot;&quot;&gt;HH01&lt;/webuser&gt;&lt;/ZEVServiceHeader&gt;</"
        "String_1><String_2>&lt;?xml version=&quot;1.0&quot; encoding=&quot;UTF-8&quot; "
        "standalone=&quot;yes&quot;?&gt;&lt;HarvoSettingsRequest  "
        "xmlns=&quot;http://harvo.org/webservice/generated/xmlbindings/Harvo/"
        "HarvoSettingsRequest&quot;&gt;&lt;PlantCode xmlns=&quot;&quot;&gt;DEMO&lt;/"
        "PlantCode&gt;&lt;PDACode xmlns=&quot;&quot;&gt;HH01&lt;/PDACode&gt;\n&lt;/"
        "HarvoSettingsRequest&gt;</String_2></ns0:processRequest></soap:Body></"
        "soap:Envelope>";
    ASSERT_EQ(envelope,
              Envelope(ServiceHeader("HARVOSETTINGS", Device{}), SettingsBody("DEMO", "HH01")));
    const HttpAnswer http = client.Post(envelope);
    ASSERT_EQ(http.status, 200);
    // The client skips a fixed 61 characters of escaped declaration.
    const std::size_t start = http.body.find("<returnValue>");
    // Must stop the test when the tag is absent: npos + 13 wraps round to 12, and the next line
    // would compare unrelated text.
    ASSERT_NE(start, std::string::npos);
    // 13 is the length of the returnValue tag with its brackets, so the 61 characters start
    // directly behind it. A space or line break put in between would shift what the client skips
    // and leave it in the middle of the declaration.
    EXPECT_EQ(http.body.substr(start + 13, 61), wire::kEscapedAnswerDeclaration);
    EXPECT_TRUE(http.body.ends_with("</env:Envelope>"));

    const ClientAnswer answer = ClientAnswer::Read(http.body, "HarvoSettingsResponse");
    ASSERT_TRUE(answer.ok()) << answer.code << " " << answer.message;
    const auto settings = answer.root.child("Settings");
    EXPECT_EQ(ClientAnswer::AttrInt(settings, "USLA"), 1);
    EXPECT_EQ(ClientAnswer::AttrInt(settings, "SRID"), 1);
    EXPECT_EQ(ClientAnswer::Attr(settings, "AREA"), "A");
    EXPECT_EQ(ClientAnswer::AttrInt(settings, "MDID"), 5087);
    const auto plant = answer.root.child("Plant");
    EXPECT_EQ(ClientAnswer::Attr(plant, "PN"), "Harvo Demo Plant");
    EXPECT_EQ(ClientAnswer::Attr(plant, "S"), "12 Harbour Road");
    EXPECT_EQ(ClientAnswer::Attr(plant, "C") + " " + ClientAnswer::Attr(plant, "ST") + " " +
                  ClientAnswer::Attr(plant, "ZIP"),
              "Springfield IL 62701");
    // Each stockroom is flattened to one string, so comparing the vectors checks the number of
    // rooms, their order and each value together. The first room's four values are 1, MAIN, MAIN -
    // Main stockroom and 1, joined by blanks.
    std::vector<std::string> stockrooms;
    for (const auto room : answer.root.child("Stockrooms").children()) {
        stockrooms.push_back(std::to_string(ClientAnswer::AttrInt(room, "SRIDS")) + " " +
                             ClientAnswer::Attr(room, "SRC") + " " +
                             ClientAnswer::Attr(room, "PDD") + " " +
                             std::to_string(ClientAnswer::AttrInt(room, "PLPA")));
    }
    EXPECT_EQ(stockrooms, (std::vector<std::string>{"1 MAIN MAIN - Main stockroom 1",
                                                    "2 SPARE SPARE - Spare parts store 0"}));
    std::vector<std::string> areas;
    for (const auto area : answer.root.child("StockRoomAreas").children()) {
        areas.push_back(std::to_string(ClientAnswer::AttrInt(area, "SRIDS")) +
                        ClientAnswer::Attr(area, "SRC") + ClientAnswer::Attr(area, "ARCD"));
    }
    EXPECT_EQ(areas, (std::vector<std::string>{"1MAINA", "1MAINB"}));
}

TEST_F(Conformance, PickListIsTakenWithItsCounts) {
    // The first request for area A on a new server takes the list with id 1 and number 5001. The
    // id, not the number, is what the pick line requests in the next tests send.
    const ClientAnswer answer = client.Call("HARVOPICKLIST", PickListBody(me, 1, "A"));
    ASSERT_TRUE(answer.ok()) << answer.code;
    const auto list = answer.root.child("PickList");
    EXPECT_EQ(ClientAnswer::AttrInt(list, "PLID"), 1);
    EXPECT_EQ(ClientAnswer::AttrInt(list, "PLNR"), 5001);
    EXPECT_EQ(ClientAnswer::AttrInt(list, "QLM"), 4);
    EXPECT_EQ(ClientAnswer::AttrInt(list, "QPM"), 4);
    EXPECT_EQ(ClientAnswer::AttrInt(list, "QL"), 4);
    EXPECT_EQ(ClientAnswer::AttrInt(list, "QP"), 4);
    EXPECT_EQ(ClientAnswer::AttrInt(list, "QPL"), 21);
    EXPECT_EQ(ClientAnswer::Attr(list, "SC"), "20");
}

TEST_F(Conformance, PickLineIsHandedOutWithEveryField) {
    ASSERT_TRUE(client.Call("HARVOPICKLIST", PickListBody(me, 1, "A")).ok());
    const std::int64_t list = 1;
    const ClientAnswer answer =
        client.Call("HARVOPICKLINEANDQUANTITY", PickLineBody(me, &list, nullptr));
    ASSERT_TRUE(answer.ok()) << answer.code;
    EXPECT_EQ(ClientAnswer::Int(answer.root, "PickList_ID"), 1);
    EXPECT_EQ(std::string(answer.root.child("StatusCode").text().get()), "20");
    const auto line = answer.root.child("PickLine");
    EXPECT_EQ(ClientAnswer::Int(line, "PLID"), 1);
    EXPECT_EQ(ClientAnswer::Int(line, "PS"), 10);
    EXPECT_EQ(ClientAnswer::Int(line, "SLID"), server.LocationId("A-01-01"));
    EXPECT_EQ(ClientAnswer::Text(line, "SLUI"), "A-01-01");
    EXPECT_EQ(ClientAnswer::Text(line, "PC"), "JKT100");
    EXPECT_EQ(ClientAnswer::Text(line, "PCD"), "Work jacket");
    EXPECT_EQ(ClientAnswer::Text(line, "SC"), "M");
    EXPECT_EQ(ClientAnswer::Text(line, "SCD"), "Medium");
    EXPECT_EQ(ClientAnswer::Text(line, "GC"), "A");
    EXPECT_EQ(ClientAnswer::Text(line, "GD"), "First grade");
    EXPECT_EQ(ClientAnswer::Int(line, "CNO"), 0);
    EXPECT_EQ(ClientAnswer::Int(line, "QTP"), 4);
    EXPECT_EQ(ClientAnswer::Int(line, "FSC"), 0);
    // Both checks are needed: PLM must be there and have no content. A missing PLM would pass the
    // second check alone, because pugixml answers first_child() on an empty node with another
    // empty node.
    EXPECT_TRUE(line.child("PLM"));
    EXPECT_FALSE(line.child("PLM").first_child());
}

TEST_F(Conformance, PickLineCarriesInstructionsModificationsAndEmblems) {
    // List 5002 is the second open list of area A: take 5001 with another
    // device first.
    ASSERT_TRUE(
        client.Call("HARVOPICKLIST", PickListBody(5088, 1, "A"), Device{"DEMO", "HH02", 5088})
            .ok());
    ASSERT_TRUE(client.Call("HARVOPICKLIST", PickListBody(me, 1, "A")).ok());
    const std::int64_t list = 2;
    const ClientAnswer answer =
        client.Call("HARVOPICKLINEANDQUANTITY", PickLineBody(me, &list, nullptr));
    ASSERT_TRUE(answer.ok()) << answer.code;
    const auto line = answer.root.child("PickLine");
    EXPECT_EQ(ClientAnswer::Text(line, "INS"), "Embroider the logo on the left chest.");
    std::vector<std::string> modifications;
    for (const auto m : line.child("PLM").children()) {
        // Only the sign of WOLID is checked: the comparison turns a positive id into 1, so the id
        // itself may vary. For the second entry, 1 for the positive id, MS 2, code HEM and its
        // description give 12HEM=Shorten sleeves by 2 cm.
        modifications.push_back(std::to_string(ClientAnswer::AttrInt(m, "WOLID") > 0) +
                                std::to_string(ClientAnswer::AttrInt(m, "MS")) +
                                ClientAnswer::Attr(m, "MC") + "=" + ClientAnswer::Attr(m, "MD"));
    }
    EXPECT_EQ(modifications,
              (std::vector<std::string>{"11EMB=Embroidery", "12HEM=Shorten sleeves by 2 cm"}));
    std::vector<std::string> emblems;
    for (const auto e : line.child("PLE").children()) {
        emblems.push_back(ClientAnswer::Attr(e, "EC") + "=" + ClientAnswer::Attr(e, "ED"));
    }
    EXPECT_EQ(emblems, (std::vector<std::string>{"LOGO1=Company logo, blue"}));
}

TEST_F(Conformance, ValuesWithMarkupCharactersReachTheClientUnchanged) {
    // Element text: the customer name of a count line; attribute: a product
    // description of a stocked item.
    const ClientAnswer count =
        client.Call("HARVOCOUNTLINE", CountLineBody(me, server.LocationId("B-01-03")));
    ASSERT_TRUE(count.ok()) << count.code;
    EXPECT_EQ(ClientAnswer::Text(count.root.child("CountLine"), "CAN"), "O'Brien & Sons");

    const ClientAnswer stocked =
        client.Call("HARVOSTOCKEDITEMS", StockedItemsBody(me, server.LocationId("A-02-01")));
    ASSERT_TRUE(stocked.ok()) << stocked.code;
    EXPECT_EQ(ClientAnswer::Attr(stocked.root.child("MoveItemLines").first_child(), "PCD"),
              "Pump <spare>");

    const ClientAnswer products =
        client.Call("HARVOSTOCKEDITEMS", StockedItemsBody(me, server.LocationId("A-01-04")));
    // A double quote matters most in an attribute, since an unescaped one would end a value
    // delimited by double quotes; this value holds an ampersand as well.
    EXPECT_EQ(ClientAnswer::Attr(products.root.child("MoveItemLines").first_child(), "PCD"),
              "Gloves \"Grip & Go\"");
}

TEST_F(Conformance, UniqueStockItemIsFoundByItsNumericCode) {
    const ClientAnswer answer = client.Call(
        "HARVOUNIQUESTOCKITEM", UniqueItemBody(me, server.LocationId("A-01-01"), 1, "100002", 1));
    ASSERT_TRUE(answer.ok()) << answer.code;
    const auto item = answer.root.child("UniqueItemLine");
    EXPECT_EQ(ClientAnswer::Int(item, "UCD"), 100002);
    EXPECT_EQ(ClientAnswer::Int(item, "UID"),
              server.Scalar("SELECT id FROM unique_items WHERE code = 100002"));
}

TEST_F(Conformance, StockroomLocationGivesCodesAndATwoDigitDeliveryDate) {
    const ClientAnswer answer =
        client.Call("HARVOSTOCKROOMLOCATION", LocationBody(me, 1, "A", "A-01-01", -1));
    ASSERT_TRUE(answer.ok()) << answer.code;
    const auto location = answer.root.child("StockroomLocation");
    EXPECT_EQ(ClientAnswer::Int(location, "SLID"), server.LocationId("A-01-01"));
    // The scan code A-01-01 comes back in its parts: A, 01 and 01. They are compared as text,
    // because reading them as numbers would lose the leading zero.
    EXPECT_EQ(ClientAnswer::Text(location, "AC"), "A");
    EXPECT_EQ(ClientAnswer::Text(location, "RC"), "01");
    EXPECT_EQ(ClientAnswer::Text(location, "LC"), "01");
    EXPECT_EQ(ClientAnswer::Int(location, "PS"), 10);
    const auto date = location.child("DLIV");
    // Year, month and day are joined before comparing, so padding counts: 2009, 05 and 07 give
    // 20090507, while an unpadded month and day would give 200957.
    EXPECT_EQ(ClientAnswer::Text(date, "year") + ClientAnswer::Text(date, "month") +
                  ClientAnswer::Text(date, "day"),
              "20090507");
}

TEST_F(Conformance, CountLineGivesTheExpectedQuantities) {
    // At A-01-01 size L sorts before size M; the M line has three unique items
    // present and one missing besides 24 non-unique pieces.
    const std::int64_t location = server.LocationId("A-01-01");
    ClientAnswer answer = client.Call("HARVOCOUNTLINE", CountLineBody(me, location));
    ASSERT_TRUE(answer.ok()) << answer.code;
    auto line = answer.root.child("CountLine");
    EXPECT_EQ(ClientAnswer::Int(line, "SRG"), 2);
    EXPECT_EQ(ClientAnswer::Text(line, "SC"), "L");
    ASSERT_TRUE(client.Call("HARVOSTOCKCOUNT", StockCountBody(me, location, 2, 12)).ok());
    answer = client.Call("HARVOCOUNTLINE", CountLineBody(me, location));
    // The node points into the document of the answer it was read from, so it is fetched again
    // after answer is replaced.
    line = answer.root.child("CountLine");
    EXPECT_EQ(ClientAnswer::Int(line, "SRG"), 1);
    EXPECT_EQ(ClientAnswer::Text(line, "SLUI"), "A-01-01");
    EXPECT_EQ(ClientAnswer::Text(line, "PC"), "JKT100");
    EXPECT_EQ(ClientAnswer::Int(line, "QNU"), 24);
    EXPECT_EQ(ClientAnswer::Int(line, "QUN"), 3);
    EXPECT_EQ(ClientAnswer::Int(line, "QUM"), 1);
    // 24 non-unique pieces plus the 3 unique items present make 27; the missing one is reported in
    // QUM and not added.
    EXPECT_EQ(ClientAnswer::Int(line, "QTE"), 27);
    EXPECT_EQ(ClientAnswer::Int(line, "QTC"), 0);
}

TEST_F(Conformance, AnswersTheClientDoesNotReadStillHaveTheirRootAndNoError) {
    const std::int64_t location = server.LocationId("A-01-02");
    const std::int64_t target = server.LocationId("A-03-01");
    struct Case {
        const char* function;
        std::string body;
        const char* root;
    };
    const Case cases[] = {
        {"HARVOSTOCKCOUNT", StockCountBodyWithoutLine(me, location), "HarvoStockCountResponse"},
        {"HARVOSTOCKCORRECTION", CorrectionBody(me, location, 3, {}),
         "HarvoStockCorrectionResponse"},
        {"HARVOMOVESTOCK", MoveBody(me, location, 3, 1, {}, target), "HarvoMoveStockResponse"},
    };
    // Expectations, not assertions, so one failing function does not hide the others. An absent
    // root is reported too, as pugixml gives an empty name for an empty node.
    for (const Case& c : cases) {
        const ClientAnswer answer = client.Call(c.function, c.body);
        EXPECT_TRUE(answer.ok()) << c.function << " " << answer.code;
        EXPECT_TRUE(answer.root) << c.function;
        EXPECT_EQ(std::string(answer.root.name()), c.root);
    }
}

TEST_F(Conformance, StockedItemsListsEachStockLineWithStock) {
    const ClientAnswer answer =
        client.Call("HARVOSTOCKEDITEMS", StockedItemsBody(me, server.LocationId("A-01-01")));
    ASSERT_TRUE(answer.ok()) << answer.code;
    EXPECT_EQ(ClientAnswer::Text(answer.root, "StockroomLocationUnique_ID"), "A-01-01");
    EXPECT_EQ(ClientAnswer::Text(answer.root, "AreaCode"), "A");
    EXPECT_EQ(ClientAnswer::Text(answer.root, "RowCode"), "01");
    std::vector<std::string> lines;
    for (const auto line : answer.root.child("MoveItemLines").children()) {
        lines.push_back(std::to_string(ClientAnswer::AttrInt(line, "SRG")) + " " +
                        ClientAnswer::Attr(line, "PC") + "/" + ClientAnswer::Attr(line, "SC") +
                        "/" + ClientAnswer::Attr(line, "GC") + " QNU" +
                        std::to_string(ClientAnswer::AttrInt(line, "QNU")) + " QUN" +
                        std::to_string(ClientAnswer::AttrInt(line, "QUN")) + " QUM" +
                        std::to_string(ClientAnswer::AttrInt(line, "QUM")));
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"2 JKT100/L/A QNU12 QUN0 QUM0",
                                               "1 JKT100/M/A QNU24 QUN3 QUM1"}));
}

TEST_F(Conformance, WsdlDescribesTheOneOperation) {
    const HttpAnswer answer = client.Get("/zevgenericwebservice/ZEVGenericWebService?WSDL");
    EXPECT_EQ(answer.status, 200);
    EXPECT_NE(answer.body.find("<wsdl:operation name=\"processRequest\""), std::string::npos);
    EXPECT_NE(answer.body.find("soapAction=\"urn:ZEV#processRequest\""), std::string::npos);
    EXPECT_NE(answer.body.find("targetNamespace=\"urn:ZEV\""), std::string::npos);
    EXPECT_NE(answer.body.find("location=\"http://127.0.0.1:" + std::to_string(server.port()) +
                               "/zevgenericwebservice/ZEVGenericWebService\""),
              std::string::npos);
}

TEST_F(Conformance, RequestTextInIsoLatin1IsReadAsThatCharacterSet) {
    // The client sends 8-bit text and says so in the declaration; the store
    // holds UTF-8.
    {
        // The inner block ends the life of the acquired handle before the server is called.
        auto db = server.store().Acquire();
        // C3 9C is the UTF-8 form of U+00DC. The hyphen that follows also ends the escape, since a
        // hex escape goes on as long as hexadecimal digits follow. Id 500 identifies the row in
        // the answer.
        db->Execute("INSERT INTO locations (id, plant_id, stockroom_id, scan_code) VALUES (500, 1, "
                    "2, '\xC3\x9C-01')");
    }
    // Here the same letter is the single byte DC. Followed by a hyphen it is not valid UTF-8, so
    // the location is found only if the bytes are converted by the envelope's declaration,
    // ISO-8859-1, before the lookup.
    const ClientAnswer answer =
        client.Call("HARVOSTOCKROOMLOCATION", LocationBody(me, 2, "-1", "\xDC-01", -1));
    ASSERT_TRUE(answer.ok()) << answer.code;
    EXPECT_EQ(ClientAnswer::Int(answer.root.child("StockroomLocation"), "SLID"), 500);
}

TEST_F(Conformance, Http10KeepAliveIsHonoured) {
    const std::string envelope =
        Envelope(ServiceHeader("HARVOSETTINGS", Device{}), SettingsBody("DEMO", "HH01"));
    // Ends after the last field without the blank line, so each request below can add a Connection
    // field or close the head at once. A POST with ?WSDL in its address must still be treated as a
    // call.
    const std::string head = "POST /zevgenericwebservice/ZEVGenericWebService?WSDL HTTP/1.0\r\n"
                             "Content-Type: text/xml; charset=ISO-8859-1\r\n"
                             "SOAPAction: \"processRequest\"\r\nContent-Length: " +
                             std::to_string(envelope.size()) + "\r\n";
    HttpClient raw(server.port());
    // Two requests on one connection: the second is only answered when the
    // first left the connection open.
    for (int i = 0; i < 2; ++i) {
        const HttpAnswer answer = raw.Raw(head + "Connection: keep-alive\r\n\r\n" + envelope);
        EXPECT_EQ(answer.status, 200) << i;
        // HTTP/1.0 closes by default, so the server has to say keep-alive in its answer; the
        // client cannot assume it.
        EXPECT_EQ(answer.connection, "keep-alive") << i;
    }
    // Third request on the same connection, now without the Connection field: it is served, but
    // the answer must not promise to keep the connection open.
    const HttpAnswer last = raw.Raw(head + "\r\n" + envelope);
    EXPECT_EQ(last.status, 200);
    EXPECT_NE(last.connection, "keep-alive");
}

TEST_F(Conformance, TheHandheldsEmptyProbeIsLoggedAsAProbeNotAsAFault) {
    // An empty body with a SOAPAction of two quotes. It still gets status 500 and an XML body; the
    // log is where it is told from a real fault.
    const HttpAnswer answer = client.Post("", "\"\"");
    EXPECT_EQ(answer.status, 500);
    EXPECT_NE(answer.body.find("<?xml version="), std::string::npos);
    EXPECT_NE(server.log().find(" device=- function=probe code=- "), std::string::npos)
        << server.log();
    EXPECT_EQ(server.log().find("code=fault"), std::string::npos) << server.log();
}

// Every byte the server sends for `request` on a connection of its own, up to
// the end of the connection.
std::string WholeExchange(std::uint16_t port, const std::string& request) {
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket socket(io);
    socket.connect({boost::asio::ip::make_address("127.0.0.1"), port});
    boost::asio::write(socket, boost::asio::buffer(request));
    std::string received;
    boost::system::error_code error;
    // Without a completion condition the read goes on until an error, and the end of the
    // connection is reported as one. Passing error keeps that from being thrown. The request must
    // make the server close, as HTTP/1.0 without keep-alive does, or this waits for ever.
    boost::asio::read(socket, boost::asio::dynamic_buffer(received), error);
    return received;
}

TEST_F(Conformance, HeadOnTheWsdlGivesTheHeadersOfTheGetWithoutTheBody) {
    const HttpAnswer get = client.Get("/zevgenericwebservice/ZEVGenericWebService?WSDL");
    const std::string head =
        WholeExchange(server.port(), "HEAD /zevgenericwebservice/ZEVGenericWebService?WSDL "
                                     "HTTP/1.0\r\nHost: 127.0.0.1:" +
                                         std::to_string(server.port()) + "\r\n\r\n");
    EXPECT_TRUE(head.starts_with("HTTP/1.0 200 OK\r\n")) << head;
    EXPECT_NE(head.find("Content-Length: " + std::to_string(get.body.size()) + "\r\n"),
              std::string::npos)
        << head;
    // WholeExchange reads to the end of the connection, so a body sent after the blank line would
    // be seen here.
    EXPECT_TRUE(head.ends_with("\r\n\r\n")) << head;
}

// The WSDL names the address its connection reached, or the one the service
// is told it is reached at, never what a Host header claims.
TEST(WsdlAddress, FollowsTheConnectionOrTheOptionNeverTheHostHeader) {
    // The prefix /p is taken over from the request line into both expected addresses, while the
    // name in the Host field must not be.
    const std::string request =
        "GET /p/ZEVGenericWebService?WSDL HTTP/1.0\r\nHost: evil.example\r\n\r\n";
    {
        TestServer server;
        const std::string answer = WholeExchange(server.port(), request);
        EXPECT_NE(answer.find("location=\"http://127.0.0.1:" + std::to_string(server.port()) +
                              "/p/ZEVGenericWebService\""),
                  std::string::npos)
            << answer;
        EXPECT_EQ(answer.find("evil"), std::string::npos) << answer;
    }
    // The option replaces host and port together: 8080 appears in the address although the server
    // listens on proxied.port().
    TestServer proxied{
        [](ServerOptions& options) { options.wsdlAddress = "harvo.plant.example:8080"; }};
    const std::string answer = WholeExchange(proxied.port(), request);
    EXPECT_NE(answer.find("location=\"http://harvo.plant.example:8080/p/ZEVGenericWebService\""),
              std::string::npos)
        << answer;
}

} // namespace
} // namespace harvo::server::testing
