// Requests no well-behaved client sends: each is refused with a SOAP fault, an
// error answer or HTTP 4xx, changes nothing in the store, and leaves the
// server serving.
#include <gtest/gtest.h>

#include "client_answer.h"
#include "client_requests.h"
#include "http_client.h"
#include "test_server.h"
#include "wire/xml_escape.h"

namespace harvo::server::testing {
namespace {

// The fixture gives this to the server as its body limit, and the oversized body is built from it,
// so the two move together.
constexpr std::size_t kMaxBody = 64 * 1024;

// The Content-Length always fits the body, so a refusal must come from the content or the extra
// headers, not from the framing. The extra headers replace the default SOAPAction, and each needs
// its own line end.
std::string Post(std::string_view body, std::string_view extraHeaders = "SOAPAction: \"\"\r\n") {
    return "POST /zevgenericwebservice/ZEVGenericWebService HTTP/1.0\r\nHost: 127.0.0.1\r\n"
           "Content-Type: text/xml; charset=ISO-8859-1\r\n" +
           std::string(extraHeaders) + "Content-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + std::string(body);
}

// Sends the body in chunks of 4096 bytes without announcing a total, so the limit can only be
// noticed as the bytes add up. The oversized body of 65,537 bytes becomes 16 chunks of size "1000"
// and one of size "1".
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

// Well-formed XML at 7 bytes a level: 5000 levels are 35,000 bytes, well below the body limit, so
// the depth and not the size is what gets refused.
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

// The inside is put in as it stands, without escaping, and may use the soap prefix that is
// declared here.
std::string EnvelopeAround(std::string_view inside) {
    return "<?xml version=\"1.0\"?><soap:Envelope "
           "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">" +
           std::string(inside) + "</soap:Envelope>";
}

// The fixture is built anew for each test, so each has a server of its own and starts from an
// unchanged store.
class MalformedInput : public ::testing::Test {
protected:
    // Folds four figures of the store into one number to compare before and after: one more ledger
    // row adds 1, one more count session 1,000,000. In SQL the sum over an empty table is NULL and
    // would make the whole expression NULL, so stock_lines and pick_lists need rows.
    std::int64_t Fingerprint() {
        return server.Scalar("SELECT (SELECT count(*) FROM ledger) + (SELECT sum(quantity) FROM "
                             "stock_lines) * 1000 + (SELECT count(*) FROM count_sessions) * "
                             "1000000 + (SELECT sum(status) FROM pick_lists) * 100000000");
    }

    // Must stay above the two strings: members are initialised in the order they are declared, and
    // move asks this server for location IDs.
    TestServer server{[](ServerOptions& options) { options.limits.bodyBytes = kMaxBody; }};
    // A request that would change stock if it got through.
    const std::string move =
        MoveBody(5087, server.LocationId("A-01-02"), 3, 1, {}, server.LocationId("A-03-01"));
    // Built from move, so it has to be declared after it.
    const std::string moveEnvelope = Envelope(ServiceHeader("HARVOMOVESTOCK", Device{}), move);
};

// The store's figure is taken once and compared after every case, so the first case that changes
// something is named in the failure.
TEST_F(MalformedInput, IsRefusedAndChangesNothing) {
    const std::int64_t before = Fingerprint();
    // These go in front of a valid move, so only the number of headers can be the reason for its
    // refusal.
    std::string manyHeaders;
    for (int i = 0; i < 3000; ++i) {
        manyHeaders += "X-" + std::to_string(i) + ": y\r\n";
    }
    // One byte past the limit, the smallest body that has to be refused.
    const std::string oversized(kMaxBody + 1, ' ');
    // Keeps the valid envelope from its root element on and puts a declaration with a DOCTYPE
    // before it. If Envelope stopped writing that exact start tag, find would return npos and
    // substr would throw.
    const std::string doctype = "<?xml version=\"1.0\"?><!DOCTYPE soap:Envelope [<!ENTITY big \"" +
                                std::string(100, 'x') + "\">]>" +
                                moveEnvelope.substr(moveEnvelope.find("<soap:Envelope"));
    // Here the DOCTYPE is inside String_2 while the envelope around it is sound, so the answer
    // expected is the application's error and not a SOAP fault.
    const std::string innerDoctype =
        Envelope(ServiceHeader("HARVOMOVESTOCK", Device{}),
                 "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>" +
                     move.substr(move.find("<HarvoMoveStockRequest")));
    // The same split for depth: the nesting is hidden in the escaped request, so the envelope
    // itself stays shallow.
    const std::string innerNested =
        Envelope(ServiceHeader("HARVOMOVESTOCK", Device{}),
                 RequestDocument("HarvoMoveStockRequest", Nested(2000)));
    // Carries the arguments of a valid move, so the foreign namespace alone must keep it from
    // being carried out.
    const std::string wrongNamespace = EnvelopeAround(
        "<soap:Body><ns0:processRequest xmlns:ns0=\"urn:OTHER\"><String_1>" +
        EscapeXmlText(ServiceHeader("HARVOMOVESTOCK", Device{})) + "</String_1><String_2>" +
        EscapeXmlText(move) + "</String_2></ns0:processRequest></soap:Body>");
    const std::string soap12 =
        "<env:Envelope xmlns:env=\"http://www.w3.org/2003/05/soap-envelope\">" +
        moveEnvelope.substr(moveEnvelope.find("<soap:Body>"));
    // An empty marker is found in any body, so those cases check the status only. The sending side
    // stays open unless a case asks to close it.
    struct Case {
        const char* what;
        std::string bytes;
        int status;
        const char* marker;
        HttpClient::AfterSending after = HttpClient::AfterSending::KeepOpen;
    };
    // The expected answer tells which layer refuses. Broken HTTP gets a 4xx status, an unusable
    // envelope, header or action gets 500 with a fault, and an unreadable String_2 gets 200 with
    // HRVO001. The case that announces 100 bytes too many closes its sending side, so the server
    // sees the body end early instead of waiting for the rest. The one that announces only 100
    // leaves a cut-off envelope, hence a fault.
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

// Three ways to have no usable number: a letter after the digit, fields left out, and twenty
// nines, which is more than 64 bits can hold. The envelope and header are sound, so each comes
// back as an error code in a normal answer. All three go through one client, which must stay
// usable after each refusal.
TEST_F(MalformedInput, NumbersThatAreNotNumbersMakeTheRequestUnreadable) {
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

// The counterpart to the refusals: other prefixes bound to the same namespaces must work.
TEST_F(MalformedInput, StandardSoapClientsMayChooseTheirOwnPrefixesAndActions) {
    const std::string header = ServiceHeader("HARVOSETTINGS", Device{});
    const std::string body = SettingsBody("DEMO", "HH01");
    // String_1 is escaped and String_2 stands in a CDATA section; an XML parser yields the plain
    // text from both. The body must not contain the end mark of a CDATA section.
    const std::string renamed =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><S:Envelope "
        "xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\"><S:Header/><S:Body><z:"
        "processRequest xmlns:z=\"urn:ZEV\"><String_1>" +
        EscapeXmlText(header) + "</String_1><String_2><![CDATA[" + body +
        "]]></String_2></z:processRequest></S:Body></S:Envelope>";
    HttpClient client(server.port());
    // An empty action, an empty quoted one, the bare operation name and its quoted full form are
    // all accepted, unlike the action naming another operation in the first test.
    for (const char* action : {"", "\"\"", "processRequest", "\"urn:ZEV#processRequest\""}) {
        const HttpAnswer answer = client.Post(renamed, action);
        EXPECT_EQ(answer.status, 200) << action;
        // Status 200 alone proves little, since application errors such as HRVO001 also come with
        // 200; the answer itself has to be read.
        EXPECT_TRUE(ClientAnswer::Read(answer.body, "HarvoSettingsResponse").ok()) << action;
    }
}

} // namespace
} // namespace harvo::server::testing
