// Requests no well-behaved client sends: each is refused with a SOAP fault, an
// error answer or HTTP 4xx, changes nothing in the store, and leaves the
// server serving.
#include <limits>
#include <regex>

#include <gtest/gtest.h>

#include "client_answer.h"
#include "client_requests.h"
#include "http_client.h"
#include "server/warehouse/request_limits.h"
#include "test_server.h"
#include "warehouse_checks.h"
#include "wire/xml_escape.h"

namespace harvo::server::testing {
namespace {

constexpr std::size_t kMaxBody = 64 * 1024;

std::string Post(std::string_view body, std::string_view extraHeaders = "SOAPAction: \"\"\r\n") {
    return "POST /zevgenericwebservice/ZEVGenericWebService HTTP/1.0\r\nHost: 127.0.0.1\r\n"
           "Content-Type: text/xml; charset=ISO-8859-1\r\n" +
           std::string(extraHeaders) + "Content-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + std::string(body);
}

std::string Chunked(std::string_view body) {
    std::string text = "POST /zevgenericwebservice/ZEVGenericWebService HTTP/1.1\r\nHost: "
                       "127.0.0.1\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
    constexpr std::size_t kChunk = 4096;
    for (std::size_t at = 0; at < body.size(); at += kChunk) {
        const std::string_view part = body.substr(at, kChunk);
        char size[16];
        std::snprintf(size, sizeof size, "%zx\r\n", part.size());
        text += size;
        text += part;
        text += "\r\n";
    }
    return text + "0\r\n\r\n";
}

// A chunked POST of `body` in chunks of `chunk` bytes, each chunk line with
// `extension` after its size, and `trailer` (whole fields with their line
// ends) after the last chunk.
std::string ChunkedWith(std::string_view body, std::string_view extension, std::string_view trailer,
                        std::size_t chunk = 4096, std::string_view coding = "chunked") {
    std::string text = "POST /zevgenericwebservice/ZEVGenericWebService HTTP/1.1\r\nHost: "
                       "127.0.0.1\r\nTransfer-Encoding: " +
                       std::string(coding) + "\r\nConnection: close\r\n\r\n";
    for (std::size_t at = 0; at < body.size(); at += chunk) {
        const std::string_view part = body.substr(at, chunk);
        char size[16];
        std::snprintf(size, sizeof size, "%zx", part.size());
        text += size;
        text += extension;
        text += "\r\n";
        text += part;
        text += "\r\n";
    }
    return text + "0\r\n" + std::string(trailer) + "\r\n";
}

std::string Fields(std::size_t count, std::size_t valueBytes) {
    std::string fields;
    for (std::size_t i = 0; i < count; ++i) {
        fields += "X-T" + std::to_string(i) + ": " + std::string(valueBytes, 'v') + "\r\n";
    }
    return fields;
}

// `text` with the first `from` replaced by `to`.
std::string Replaced(std::string text, std::string_view from, std::string_view to) {
    const std::size_t at = text.find(from);
    if (at != std::string::npos) {
        text.replace(at, from.size(), to);
    }
    return text;
}

std::string Nested(std::size_t depth) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) {
        text += "<a>";
    }
    for (std::size_t i = 0; i < depth; ++i) {
        text += "</a>";
    }
    return text;
}

std::string EnvelopeAround(std::string_view inside) {
    return "<?xml version=\"1.0\"?><soap:Envelope "
           "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">" +
           std::string(inside) + "</soap:Envelope>";
}

// The whole table runs on both engines: what reaches the store must be refused
// alike and change nothing on either.
class MalformedInput : public ::testing::TestWithParam<Engine> {
protected:
    std::int64_t Fingerprint() {
        return server.Scalar("SELECT (SELECT count(*) FROM ledger) + (SELECT sum(quantity) FROM "
                             "stock_lines) * 1000 + (SELECT count(*) FROM count_sessions) * "
                             "1000000 + (SELECT sum(status) FROM pick_lists) * 100000000");
    }

    TestServer server{GetParam(),
                      [](ServerOptions& options) { options.limits.bodyBytes = kMaxBody; }};
    // A request that would change stock if it got through.
    const std::string move =
        MoveBody(5087, server.LocationId("A-01-02"), 3, 1, {}, server.LocationId("A-03-01"));
    const std::string moveEnvelope = Envelope(ServiceHeader("HARVOMOVESTOCK", Device{}), move);
};

TEST_P(MalformedInput, IsRefusedAndChangesNothing) {
    const std::int64_t before = Fingerprint();
    std::string manyHeaders;
    for (int i = 0; i < 3000; ++i) {
        manyHeaders += "X-" + std::to_string(i) + ": y\r\n";
    }
    const std::string oversized(kMaxBody + 1, ' ');
    const std::string doctype = "<?xml version=\"1.0\"?><!DOCTYPE soap:Envelope [<!ENTITY big \"" +
                                std::string(100, 'x') + "\">]>" +
                                moveEnvelope.substr(moveEnvelope.find("<soap:Envelope"));
    const std::string innerDoctype =
        Envelope(ServiceHeader("HARVOMOVESTOCK", Device{}),
                 "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>" +
                     move.substr(move.find("<HarvoMoveStockRequest")));
    const std::string innerNested =
        Envelope(ServiceHeader("HARVOMOVESTOCK", Device{}),
                 RequestDocument("HarvoMoveStockRequest", Nested(2000)));
    const std::string wrongNamespace = EnvelopeAround(
        "<soap:Body><ns0:processRequest xmlns:ns0=\"urn:OTHER\"><String_1>" +
        EscapeXmlText(ServiceHeader("HARVOMOVESTOCK", Device{})) + "</String_1><String_2>" +
        EscapeXmlText(move) + "</String_2></ns0:processRequest></soap:Body>");
    const std::string soap12 =
        "<env:Envelope xmlns:env=\"http://www.w3.org/2003/05/soap-envelope\">" +
        moveEnvelope.substr(moveEnvelope.find("<soap:Body>"));
    struct Case {
        const char* what;
        std::string bytes;
        int status;
        const char* marker;
        HttpClient::AfterSending after = HttpClient::AfterSending::KeepOpen;
    };
    const std::vector<Case> cases = {
        {"empty body (the probe)", Post(""), 500, "env:Fault"},
        {"not XML", Post("hello"), 500, "env:Fault"},
        {"XML but no envelope", Post("<a/>"), 500, "env:Fault"},
        {"envelope without Body", Post(EnvelopeAround("")), 500, "env:Fault"},
        {"SOAP 1.2 envelope", Post(soap12), 500, "env:Fault"},
        {"operation in another namespace", Post(wrongNamespace), 500, "env:Fault"},
        {"String_2 missing",
         Post(EnvelopeAround("<soap:Body><p:processRequest xmlns:p=\"urn:ZEV\"><String_1>" +
                             EscapeXmlText(ServiceHeader("HARVOMOVESTOCK", Device{})) +
                             "</String_1></p:processRequest></soap:Body>")),
         500, "env:Fault"},
        {"unknown function", Post(Envelope(ServiceHeader("HARVOFOO", Device{}), move)), 500,
         "env:Fault"},
        {"String_1 not XML", Post(Envelope("header", move)), 500, "env:Fault"},
        {"String_2 not XML", Post(Envelope(ServiceHeader("HARVOMOVESTOCK", Device{}), "not < xml")),
         200, "HRVO001"},
        {"String_2 of another function",
         Post(Envelope(ServiceHeader("HARVOMOVESTOCK", Device{}), CountLineBody(5087, 2))), 200,
         "HRVO001"},
        {"body over the limit", Post(oversized), 413, ""},
        {"chunked body over the limit", Chunked(oversized), 413, ""},
        {"Content-Length larger than the body",
         "POST /x/ZEVGenericWebService HTTP/1.0\r\nContent-Length: " +
             std::to_string(moveEnvelope.size() + 100) + "\r\n\r\n" + moveEnvelope,
         400, "", HttpClient::AfterSending::HalfClose},
        {"Content-Length smaller than the body",
         "POST /x/ZEVGenericWebService HTTP/1.0\r\nContent-Length: 100\r\n\r\n" + moveEnvelope, 500,
         "env:Fault"},
        {"doubled Content-Length",
         "POST /x/ZEVGenericWebService HTTP/1.0\r\nContent-Length: " +
             std::to_string(moveEnvelope.size()) + "\r\nContent-Length: " +
             std::to_string(moveEnvelope.size()) + "\r\n\r\n" + moveEnvelope,
         400, ""},
        {"thousands of headers", Post(moveEnvelope, manyHeaders), 431, ""},
        {"deep nesting in the envelope",
         Post(EnvelopeAround("<soap:Body>" + Nested(5000) + "</soap:Body>")), 500, "env:Fault"},
        {"deep nesting in the request", Post(innerNested), 200, "HRVO001"},
        {"DOCTYPE with entities", Post(doctype), 500, "env:Fault"},
        {"DOCTYPE in the request", Post(innerDoctype), 200, "HRVO001"},
        {"SOAPAction naming another operation",
         Post(moveEnvelope, "SOAPAction: \"urn:ZEV#deleteEverything\"\r\n"), 500, "env:Fault"},
        {"GET of another path", "GET /etc/passwd HTTP/1.0\r\n\r\n", 404, ""},
        {"PUT on the endpoint", "PUT /x/ZEVGenericWebService HTTP/1.0\r\nContent-Length: 0\r\n\r\n",
         405, ""},
        {"not HTTP", "\x16\x03\x01 hello\r\n\r\n", 400, ""},
        // A trailer field the parser's storage cannot hold once threw out of
        // the parser and ended the process.
        {"trailer field of 65,533 bytes", ChunkedWith(moveEnvelope, "", Fields(1, 65533)), 431, ""},
        {"trailer field of 65,534 bytes", ChunkedWith(moveEnvelope, "", Fields(1, 65534)), 431, ""},
        {"trailer field of 65,535 bytes", ChunkedWith(moveEnvelope, "", Fields(1, 65535)), 431, ""},
        {"trailer field of 200,000 bytes", ChunkedWith(moveEnvelope, "", Fields(1, 200000)), 431,
         ""},
        {"trailer of 4 KiB and a byte",
         ChunkedWith(moveEnvelope, "", "X-T: " + std::string(4085, 'v') + "\r\n"), 431, ""},
        {"17 trailer fields", ChunkedWith(moveEnvelope, "", Fields(17, 1)), 431, ""},
        {"20,000 trailer fields", ChunkedWith(moveEnvelope, "", Fields(20000, 0)), 431, ""},
        {"a chunk extension of 1 KiB and a byte",
         ChunkedWith(moveEnvelope, ";" + std::string(1024, 'e'), "", moveEnvelope.size()), 400, ""},
        {"a chunk extension of 1 MiB",
         ChunkedWith(moveEnvelope, ";" + std::string(1024 * 1024, 'e'), "", moveEnvelope.size()),
         400, ""},
        {"chunk extensions over 1 KiB in all",
         ChunkedWith(moveEnvelope, ";e=" + std::string(60, 'x'), "", 64), 400, ""},
        {"gzip, chunked", ChunkedWith(moveEnvelope, "", "", 4096, "gzip, chunked"), 501, ""},
        {"chunked, chunked", ChunkedWith(moveEnvelope, "", "", 4096, "chunked, chunked"), 400, ""},
        {"Content-Length n, n in one field",
         "POST /x/ZEVGenericWebService HTTP/1.0\r\nContent-Length: " +
             std::to_string(moveEnvelope.size()) + ", " + std::to_string(moveEnvelope.size()) +
             "\r\n\r\n" + moveEnvelope,
         400, ""},
        // The scan before parsing once ended a processing instruction at its
        // first ">" and took "<!--" for a comment up to the end.
        {"deep nesting behind a processing instruction",
         Post("<?pi > <!-- ?>" + Replaced(moveEnvelope.substr(moveEnvelope.find("<soap:Envelope")),
                                          "</soap:Body>", Nested(5000) + "</soap:Body>")),
         500, "env:Fault"},
        {"deep nesting behind a processing instruction in the request",
         Post(Envelope(ServiceHeader("HARVOMOVESTOCK", Device{}),
                       Replaced(move, "<MobileDevice_ID",
                                "<?pi > <!-- ?>" + Nested(2000) + "<MobileDevice_ID"))),
         200, "HRVO001"},
        // A NUL cut codes short: these authenticated as DEMO/HH01.
        {"&#0; in the plant code",
         Post(Envelope(
             Replaced(ServiceHeader("HARVOMOVESTOCK", Device{}), ">DEMO<", ">DEMO&#0;XYZ<"), move)),
         500, "env:Fault"},
        {"&#0; in the device code",
         Post(Envelope(
             Replaced(ServiceHeader("HARVOMOVESTOCK", Device{}), ">HH01<", ">HH01&#0;anything<"),
             move)),
         500, "env:Fault"},
        {"&#x0; in the envelope's device code",
         Post(Replaced(moveEnvelope, "HH01&lt;", "HH01&#x0;X&lt;")), 500, "env:Fault"},
        {"&#1; in the plant code",
         Post(Envelope(Replaced(ServiceHeader("HARVOMOVESTOCK", Device{}), ">DEMO<", ">DEMO&#1;<"),
                       move)),
         500, "env:Fault"},
        {"a tab in the device code",
         Post(Envelope(Replaced(ServiceHeader("HARVOMOVESTOCK", Device{}), ">HH01<", ">HH01&#9;<"),
                       move)),
         200, "&gt;1&lt;/Code&gt;"},
        {"a unique item code of more than 64 characters",
         Post(Envelope(ServiceHeader("HARVOUNIQUESTOCKITEM", Device{}),
                       UniqueItemBody(5087, 1, 1, std::string(70, '0') + "100001", 0))),
         200, "HRVO020"},
        {"a raw control character in the request",
         Post(Envelope(ServiceHeader("HARVOMOVESTOCK", Device{}),
                       Replaced(move, "<MobileDevice_ID", "<x>\x01</x><MobileDevice_ID"))),
         500, "env:Fault"},
        {"&#0; in the area code",
         Post(Envelope(ServiceHeader("HARVOPICKLIST", Device{}),
                       Replaced(PickListBody(5087, 1, "A"), ">A<", ">A&#0;B<"))),
         200, "HRVO001"},
        {"&#0; in the location code",
         Post(Envelope(
             ServiceHeader("HARVOSTOCKROOMLOCATION", Device{}),
             Replaced(LocationBody(5087, 1, "A", "A-01-02", -1), ">A-01-02<", ">A-01-02&#0;X<"))),
         200, "HRVO001"},
        {"&#0; in the unique item code",
         Post(Envelope(
             ServiceHeader("HARVOUNIQUESTOCKITEM", Device{}),
             Replaced(UniqueItemBody(5087, 1, 1, "100001", 1), ">100001<", ">100001&#0;9<"))),
         200, "HRVO001"},
        {"&#0; in the settings' plant code",
         Post(Envelope(ServiceHeader("HARVOSETTINGS", Device{}),
                       Replaced(SettingsBody("DEMO", "HH01"), ">DEMO<", ">DEMO&#0;X<"))),
         200, "HRVO001"},
    };
    for (const Case& c : cases) {
        const HttpAnswer answer = RawExchange(server.port(), c.bytes, c.after);
        EXPECT_EQ(answer.status, c.status) << c.what;
        EXPECT_NE(answer.body.find(c.marker), std::string::npos) << c.what << ": " << answer.body;
        EXPECT_EQ(Fingerprint(), before) << c.what;
    }
    // Still serving.
    HttpClient client(server.port());
    EXPECT_TRUE(client.Call("HARVOSETTINGS", SettingsBody("DEMO", "HH01")).ok());
}

TEST_P(MalformedInput, NumbersThatAreNotNumbersMakeTheRequestUnreadable) {
    const std::int64_t before = Fingerprint();
    HttpClient client(server.port());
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
    const std::string renamed =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><S:Envelope "
        "xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\"><S:Header/><S:Body><z:"
        "processRequest xmlns:z=\"urn:ZEV\"><String_1>" +
        EscapeXmlText(header) + "</String_1><String_2><![CDATA[" + body +
        "]]></String_2></z:processRequest></S:Body></S:Envelope>";
    HttpClient client(server.port());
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
    const Device forger{"DEMO code=OK", "HH01\"\n2026-01-01T00:00:00Z 127.0.0.1 code=OK", 5087};
    EXPECT_EQ(client.Call("HARVOSETTINGS", SettingsBody("DEMO", "HH01"), forger).code, "1");
    // One line; the device is one quoted field, the code the service's.
    const std::regex line(R"(\S+ 127\.0\.0\.1 device="DEMO code=OK/HH01\\"\\x0a2026-[^"\\]*" )"
                          R"(function=HARVOSETTINGS code=1 ms=[0-9]+\n)");
    EXPECT_TRUE(std::regex_match(server.log(), line)) << server.log();
}

INSTANTIATE_TEST_SUITE_P(Engines, MalformedInput, ::testing::ValuesIn(kEngines),
                         [](const auto& info) { return EngineName(info.param); });

// Within the default body limit a document nests 100,000 deep; the parser's
// tree is walked without recursion, so the depth is found whatever hides it.
TEST(MalformedInputAtDefaultLimits, AMoveNested100000DeepBehindAProcessingInstructionIsRefused) {
    TestServer server;
    const std::string move =
        MoveBody(5087, server.LocationId("A-01-02"), 3, 1, {}, server.LocationId("A-03-01"));
    const std::string envelope = Envelope(ServiceHeader("HARVOMOVESTOCK", Device{}), move);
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
