// A hostile service: every message sent through the dispatcher to a loopback
// server that answers as a broken or malicious service would. Each case is
// refused with a message the operator sees, its reason in the activity log,
// and leaves what earlier answers put into the document exactly as it was.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "messages/service_message_runner.h"
#include "shell/document/harvo_doc.h"
#include "shell/document/message_runner.h"
#include "storage/activity_log.h"
#include "storage/file_helpers.h"
#include "support/loopback_http_server.h"
#include "support/scripted_dialog_host.h"
#include "support/temp_device_folder.h"
#include "wire/service_constants.h"
#include "wire/xml_escape.h"

namespace harvo {
namespace {

using test::LoopbackHttpServer;
using Reply = LoopbackHttpServer::Reply;

// The default outer declaration of Envelope and SoapAnswer. It names UTF-8, so a test about
// charsets passes another declaration in its place. The answer document inside the envelope
// carries a declaration of its own, which SoapAnswer adds.
constexpr std::string_view kDeclaration = R"(<?xml version="1.0" encoding="UTF-8"?>)";

// Puts returnValue in as it stands, without escaping. SoapAnswer therefore escapes its document
// first, while a test that wants a bad reference in the envelope itself calls this function
// directly.
std::string Envelope(std::string_view returnValue, std::string_view declaration = kDeclaration) {
    return std::string(declaration) +
           R"(<env:Envelope xmlns:env="http://schemas.xmlsoap.org/soap/envelope/"><env:Body>)"
           R"(<ns0:processRequestResponse xmlns:ns0="urn:ZEV"><returnValue>)" +
           std::string(returnValue) +
           "</returnValue></ns0:processRequestResponse></env:Body></env:Envelope>";
}

// The SOAP answer of the service around an answer document, escaped as
// harvo-server escapes it.
std::string SoapAnswer(std::string_view document, std::string_view declaration = kDeclaration) {
    // The inner declaration and document are joined first and escaped as one text, so the reader
    // has to decode twice: once for the envelope and once for the document in it. A reference such
    // as &#0; written in the document thus passes through the envelope as plain text and turns up
    // only in the second decoding.
    return Envelope(EscapeXmlMarkup(std::string(wire::kAnswerDeclaration) + std::string(document)),
                    declaration);
}

// The root text goes into both the opening and the closing tag, so it has to be a bare element
// name without attributes. The inner text is copied unescaped, which lets the callers nest
// elements.
std::string Root(std::string_view root, std::string_view inner) {
    return "<" + std::string(root) + ">" + std::string(inner) + "</" + std::string(root) + ">";
}

// The first argument replaces the whole Settings element, not just its attributes. The plant name
// lands unescaped inside a double-quoted attribute, so the tests can plant raw bytes or character
// references there, but a double quote in it would end the attribute early.
std::string Settings(std::string_view settings = R"(<Settings MDID="5087" SRID="1"/>)",
                     std::string_view plantName = "Harvo Plant") {
    return Root("HarvoSettingsResponse",
                std::string(settings) + R"(<Plant PID="2" PN=")" + std::string(plantName) +
                    R"("/><Stockrooms><S SRIDS="1" PDD="Main" PLPA="1"/></Stockrooms>)"
                    R"(<StockRoomAreas><A SRIDS="1" ARCD="A"/></StockRoomAreas>)");
}

// The argument is the complete attribute list, so a case that leaves one out gets an element
// without it. The defaults form a valid answer: QL is 3 with a QLM of 10, and QP is 4 with a QPM
// of 20.
std::string PickList(std::string_view attributes = R"(PLID="900" PLNR="5001" QLM="10" QPM="20" )"
                                                   R"(QL="3" QP="4")") {
    return Root("HarvoPickListResponse", "<PickList " + std::string(attributes) + "/>");
}

// Takes the PickLine element as ready markup, so a case can pass a shortened one or leave it out
// altogether while the elements around it stay whole.
std::string PickLine(std::string_view line, std::string_view status = "20") {
    return Root("HarvoPickLineAndQuantityResponse", "<PickList_ID>900</PickList_ID>" +
                                                        std::string(line) + "<StatusCode>" +
                                                        std::string(status) + "</StatusCode>");
}

// Only the two values that the cases spoil can be set. Line("A-01-01", "-5"), for example, gives a
// complete line whose single fault is a QTP of -5, so the refusal can be pinned to that element.
std::string Line(std::string_view location = "A-01-01", std::string_view quantity = "5") {
    return "<PickLine><PLID>900</PLID><PS>24</PS><SLID>25563</SLID><SLUI>" + std::string(location) +
           "</SLUI><PC>P1</PC><QTP>" + std::string(quantity) + "</QTP></PickLine>";
}

// What every reader has filled, as one text.
std::string Fingerprint(const CHarvoDoc& doc) {
    // A record that is not there adds nothing, so one that appears or vanishes changes the text
    // just as a changed value does. With the answers from Fill, the pick list adds "|5001,3,10"
    // and the pick line "|A-01-01,P1,5,5,20". A field that is not printed here is not guarded by
    // the comparison, so a newly read field needs adding.
    std::string print = std::to_string(doc.mobileDeviceId) + "/" +
                        std::to_string(doc.currentLocationId) + "/" +
                        std::to_string(doc.stockReservationPerGradeId);
    if (doc.settings && doc.settings->Plant) {
        print += "|" + doc.settings->Plant->PN + "," + std::to_string(doc.settings->SRID) + "," +
                 std::to_string(doc.settings->Stockrooms.size());
    }
    if (doc.pickList) {
        print += "|" + std::to_string(doc.pickList->PLNR) + "," + std::to_string(doc.pickList->QL) +
                 "," + std::to_string(doc.pickList->QLM);
    }
    if (doc.pickLineAnswer && doc.pickLineAnswer->PickLine) {
        // The qualified name is needed because the PickLine function above hides the type of the
        // same name from unqualified lookup.
        const harvo::PickLine& line = *doc.pickLineAnswer->PickLine;
        print += "|" + line.SLUI + "," + line.PC + "," + std::to_string(line.QTP) + "," +
                 std::to_string(line.QtyPicked) + "," + doc.pickLineAnswer->StatusCode;
    }
    if (doc.countLine) {
        print += "|" + std::to_string(doc.countLine->QTE);
    }
    // Lists are compared by their length only, here as with the stockrooms above. A change within
    // an entry would not show in the text.
    if (doc.stockedItems) {
        print += "|" + std::to_string(doc.stockedItems->MoveItemLines.size());
    }
    if (doc.stockroomLocation) {
        print += "|" + std::to_string(doc.stockroomLocation->SLID);
    }
    return print;
}

// One handheld: its document, its dialogs and the dispatcher of its messages.
struct Handheld {
    explicit Handheld(const LoopbackHttpServer& server, const ServiceConfig& config)
        : runner(doc, host, config) {
        doc.hostIP = server.host();
        doc.portNumber = std::to_string(server.port());
        doc.warPath = "harvo";
        // Each text is its own key in brackets, so a test can tell from the box which message was
        // chosen. The closing bracket matters: "[msgAnswerUnreadable]" is not found within
        // "[msgAnswerUnreadableNotLogged]", though the one key is the beginning of the other.
        for (const char* key :
             {"msgAnswerUnreadable", "msgAnswerUnreadableNotLogged", "msgErrIntHTTP"}) {
            doc.language.append({key, std::string("[") + key + "]"});
        }
    }

    // The host and the document are declared before the runner because members are built in this
    // order and the runner's constructor is given both. They are also destroyed after it.
    test::ScriptedDialogHost host;
    CHarvoDoc doc;
    ServiceMessageRunner runner;
};

// Wires one loopback server to one handheld at a time. A test scripts the dialogs it expects,
// calls Run with a message kind and an answer, then looks at the dialogs, the log and the
// document. The server and the device folder last for the whole test, while the handheld can be
// replaced in the middle of it.
class HostileAnswers : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureDataFolders("");
        // The limits have to be set before NewHandheld, which passes the configuration to the
        // runner. They bound how long an answer that never completes can hold up a test.
        m_config.connectTimeout = std::chrono::seconds(5);
        m_config.requestTimeout = std::chrono::seconds(5);
        NewHandheld();
    }

    // Gives a fresh document and an empty dialog record, on the same server and device folder.
    // References obtained from Doc() or Host() before this call dangle after it.
    void NewHandheld() { m_handheld = std::make_unique<Handheld>(m_server, m_config); }
    CHarvoDoc& Doc() { return m_handheld->doc; }
    test::ScriptedDialogHost& Host() { return m_handheld->host; }

    // Queues two replies for each message, a default one first and the answer under test second.
    // The order and the number must match the requests the runner makes, since a reply left over
    // would be served to the next message and shift every later answer. The result is the runner's
    // own: true when the answer was taken, false when it was refused.
    bool Run(MessageKind kind, Reply answer) {
        m_server.Enqueue({});
        m_server.Enqueue(std::move(answer));
        return m_handheld->runner.RunServiceMessage(kind, CallMode::Normal, Doc().warPath);
    }

    // Every reader fills its records once, from whole answers.
    void Fill() {
        ASSERT_TRUE(Run(MessageKind::Settings, {.body = SoapAnswer(Settings())}));
        ASSERT_TRUE(Run(MessageKind::PickList, {.body = SoapAnswer(PickList())}));
        ASSERT_TRUE(Run(MessageKind::PickLineAndQuantity, {.body = SoapAnswer(PickLine(Line()))}));
        // Set by hand, as the answer in Fill carries no picked quantity. It stands for work done
        // after the answer came in, and the fingerprint prints it, so a refused answer that reset
        // the line would be noticed.
        Doc().pickLineAnswer->PickLine->QtyPicked = 5;
        ASSERT_TRUE(Run(MessageKind::CountLine,
                        {.body = SoapAnswer(Root("HarvoCountLineResponse",
                                                 "<CountLine><SRG>77</SRG><PC>P1</PC><QUN>0</QUN>"
                                                 "<QUM>0</QUM><QNU>4</QNU><QTE>4</QTE>"
                                                 "</CountLine>"))}));
        ASSERT_TRUE(Run(MessageKind::StockedItems,
                        {.body = SoapAnswer(Root("HarvoStockedItemsResponse",
                                                 R"(<MoveItemLines><M SRG="77" PC="P1" QUN="0" )"
                                                 R"(QUM="0" QNU="4"/></MoveItemLines>)"))}));
        ASSERT_TRUE(Run(MessageKind::StockroomLocation,
                        {.body = SoapAnswer(
                             Root("HarvoStockroomLocationResponse",
                                  "<StockroomLocation><SLID>25570</SLID></StockroomLocation>"))}));
        // Whole answers must not raise a dialog. The refusal test also relies on this when it
        // counts exactly one box after Fill.
        ASSERT_TRUE(Host().calls().empty());
    }

    std::string ActivityLog() const { return m_device.readFile(ActivityLogPath("")); }

    // The device folder comes first and the handheld last, so on destruction the handheld goes
    // before the configuration, the server and the folder it works with.
    test::TempDeviceFolder m_device;
    LoopbackHttpServer m_server;
    ServiceConfig m_config;
    std::unique_ptr<Handheld> m_handheld;
};

TEST_F(HostileAnswers, AreRefusedWithAMessageAndTheirReasonAndChangeNothing) {
    // Shown when the envelope could be read but the document in it was refused.
    const std::string unreadable = "[msgAnswerUnreadable]";
    // What the operator is told of an answer that is no SOAP answer at all.
    const std::string notSoap = "12152";
    // One refused answer with its expected traces. The shown and logged texts are searched for as
    // parts, so a case can name just the piece of the reason that sets it apart.
    struct Case {
        const char* what;
        MessageKind kind;
        Reply answer;
        std::string shown;  // found in the message box's text
        std::string logged; // found in the activity log
    };
    // The cases go from missing elements and values out of range to bad encodings, forbidden
    // characters and broken HTTP. Most spoil a single thing in an otherwise whole answer. For the
    // limits, 9223372036854775808 is one more than a signed 64-bit number can hold, and a QP of 11
    // is refused because the totals in that answer are 1. The byte E9 in the plant name starts a
    // three-byte sequence in UTF-8, but no continuation byte follows it.
    const Case cases[] = {
        {"settings: an empty root",
         MessageKind::Settings,
         {.body = SoapAnswer("<HarvoSettingsResponse/>")},
         unreadable,
         "HARVOSETTINGS: the HarvoSettingsResponse element has no Settings element"},
        {"settings: no stockrooms",
         MessageKind::Settings,
         {.body = SoapAnswer(Root("HarvoSettingsResponse",
                                  R"(<Settings MDID="1"/><Plant PID="2"/><StockRoomAreas/>)"))},
         unreadable,
         "has no Stockrooms element"},
        {"settings: MDID abc",
         MessageKind::Settings,
         {.body = SoapAnswer(Settings(R"(<Settings MDID="abc"/>)"))},
         unreadable,
         "the Settings element's MDID attribute is \"abc\""},
        {"pick list: no PickList",
         MessageKind::PickList,
         {.body = SoapAnswer("<HarvoPickListResponse/>")},
         unreadable,
         "has no PickList element"},
        {"pick list: attributes missing",
         MessageKind::PickList,
         {.body = SoapAnswer(PickList(R"(PLID="900")"))},
         unreadable,
         "the PickList element has no PLNR attribute"},
        {"pick list: negative",
         MessageKind::PickList,
         {.body = SoapAnswer(PickList(R"(PLID="900" PLNR="-5003" QLM="1" QPM="1" QL="0" QP="0")"))},
         unreadable,
         "PLNR attribute is \"-5003\""},
        {"pick list: 2^63",
         MessageKind::PickList,
         {.body = SoapAnswer(
              PickList(R"(PLID="900" PLNR="9223372036854775808" QLM="1" QPM="1" QL="0" QP="0")"))},
         unreadable,
         "PLNR attribute is \"9223372036854775808\""},
        {"pick list: more done than in total",
         MessageKind::PickList,
         {.body = SoapAnswer(PickList(R"(PLID="900" PLNR="1" QLM="1" QPM="1" QL="0" QP="11")"))},
         unreadable,
         "QP attribute is \"11\", not a whole number from 0 to 1"},
        {"pick line: no PickLine",
         MessageKind::PickLineAndQuantity,
         {.body = SoapAnswer(PickLine(""))},
         unreadable,
         "has no PickLine element"},
        {"pick line: no StatusCode",
         MessageKind::PickLineAndQuantity,
         {.body = SoapAnswer(
              Root("HarvoPickLineAndQuantityResponse", "<PickList_ID>900</PickList_ID>" + Line()))},
         unreadable,
         "has no StatusCode element"},
        {"pick line: only PLID",
         MessageKind::PickLineAndQuantity,
         {.body = SoapAnswer(PickLine("<PickLine><PLID>900</PLID></PickLine>"))},
         unreadable,
         "the PickLine element has no PS element"},
        {"pick line: quantity -5",
         MessageKind::PickLineAndQuantity,
         {.body = SoapAnswer(PickLine(Line("A-01-01", "-5")))},
         unreadable,
         "QTP element is \"-5\""},
        {"pick line: quantity five",
         MessageKind::PickLineAndQuantity,
         {.body = SoapAnswer(PickLine(Line("A-01-01", "five")))},
         unreadable,
         "QTP element is \"five\""},
        {"pick line: empty location",
         MessageKind::PickLineAndQuantity,
         {.body = SoapAnswer(PickLine(Line("")))},
         unreadable,
         "SLUI element is empty"},
        {"count line: missing",
         MessageKind::CountLine,
         {.body = SoapAnswer("<HarvoCountLineResponse/>")},
         unreadable,
         "has no CountLine element"},
        {"stocked items: no list",
         MessageKind::StockedItems,
         {.body = SoapAnswer("<HarvoStockedItemsResponse/>")},
         unreadable,
         "has no MoveItemLines element"},
        {"location: no number",
         MessageKind::StockroomLocation,
         {.body = SoapAnswer(Root("HarvoStockroomLocationResponse",
                                  "<StockroomLocation><SLID>x</SLID></StockroomLocation>"))},
         unreadable,
         "SLID element is \"x\""},
        {"invalid UTF-8",
         MessageKind::Settings,
         {.body = SoapAnswer(Settings(R"(<Settings MDID="5087"/>)", "Caf\xE9"))},
         unreadable,
         "the answer's bytes are not valid in UTF-8"},
        {"a charset nobody knows",
         MessageKind::Settings,
         {.body = SoapAnswer(Settings(), ""), .contentType = "text/xml; charset=x-unknown"},
         unreadable,
         "not valid in X-UNKNOWN"},
        {"a reference to a surrogate",
         MessageKind::Settings,
         {.body = SoapAnswer(Settings(R"(<Settings MDID="5087"/>)", "Caf&#xD800;"))},
         unreadable,
         "refers to a character XML does not allow (&#xD800;"},
        {"a reference beyond Unicode",
         MessageKind::Settings,
         {.body = SoapAnswer(Settings(R"(<Settings MDID="5087"/>)", "&#x110000;"))},
         unreadable,
         "(&#x110000;"},
        {"a reference to NUL",
         MessageKind::Settings,
         {.body = SoapAnswer(Settings(R"(<Settings MDID="5087"/>)", "x&#0;y"))},
         unreadable,
         "(&#0;"},
        {"a NUL escaped for the second decoding",
         MessageKind::Settings,
         {.body = SoapAnswer(Settings(R"(<Settings MDID="5087"/>)", "x&amp;#0;y"))},
         unreadable,
         "(&amp;#0;"},
        {"a NUL in the envelope itself",
         MessageKind::Settings,
         {.body = Envelope("x&#0;y")},
         notSoap,
         "the answer refers to a character XML does not allow"},
        {"a malformed chunk",
         MessageKind::Settings,
         {.raw = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nTransfer-Encoding: chunked\r\n\r\n"
                 "zz\r\n<a/>\r\n0\r\n\r\n"},
         notSoap,
         ""},
        {"a head of 300 KB",
         MessageKind::Settings,
         {.raw = "HTTP/1.0 200 OK\r\nX-Filler: " + std::string(300 * 1024, 'x') +
                 "\r\nContent-Length: 0\r\n\r\n"},
         notSoap,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The log outlives the handheld, so it is removed to keep a reason logged by an earlier
        // case from satisfying this one. Removing a file that does not exist is no error, which
        // covers the first round.
        std::filesystem::remove(m_device.hostPath(ActivityLogPath("")));
        NewHandheld();
        Fill();
        // Taken after Fill, so that every record is there to be damaged, and before the bad answer
        // is sent.
        const std::string before = Fingerprint(Doc());
        Host().ExpectMessageBox();

        EXPECT_FALSE(Run(c.kind, c.answer));

        // An assertion that stops the test, because the next check reads the first call and there
        // has to be one.
        ASSERT_EQ(Host().calls().size(), 1u);
        EXPECT_NE(Host().calls()[0].text.find(c.shown), std::string::npos)
            << Host().calls()[0].text;
        EXPECT_NE(ActivityLog().find(c.logged), std::string::npos) << ActivityLog();
        EXPECT_EQ(Fingerprint(Doc()), before);
    }
}

// The returnValue here holds no text, only an href to a multiRef element elsewhere in the body.
// The log has to name the reference, so that the reason differs from that of an empty answer.
TEST_F(HostileAnswers, AMultiRefAnswerIsRefusedNamingItsReference) {
    Host().ExpectMessageBox();
    EXPECT_FALSE(
        Run(MessageKind::Settings,
            {.body = R"(<?xml version="1.0"?><soapenv:Envelope )"
                     R"(xmlns:soapenv="http://schemas.xmlsoap.org/soap/envelope/">)"
                     R"(<soapenv:Body><ns1:processRequestResponse xmlns:ns1="urn:ZEV">)"
                     R"(<returnValue href="#id0"/></ns1:processRequestResponse>)"
                     R"(<multiRef id="id0">x</multiRef></soapenv:Body></soapenv:Envelope>)"}));
    EXPECT_NE(ActivityLog().find("the returnValue is a multi-ref reference (href=\"#id0\")"),
              std::string::npos)
        << ActivityLog();
}

// The Content-Type's charset is tried first and wins when the bytes are
// valid in it; otherwise the declaration's. Either way round the plant name
// reads as it was written.
TEST_F(HostileAnswers, TheCharsetThatTheBytesAreValidInWinsOverOneThatIsWrong) {
    // The same name in two encodings: é is the bytes C3 A9 in UTF-8 and the single byte E9 in
    // ISO-8859-1. A hex escape takes in every hex digit that follows it, so these literals work
    // only because a space or an r comes next.
    const std::string name = "Caf\xC3\xA9 Z\xC3\xBCrich";
    const std::string latin1Name = "Caf\xE9 Z\xFCrich";
    const std::string latin1Declaration = R"(<?xml version="1.0" encoding="ISO-8859-1"?>)";
    // In the first case the bytes are valid in the Content-Type's UTF-8, so the declaration is not
    // used. In the second, E9 followed by a space is not valid UTF-8, and the declaration's
    // ISO-8859-1 is taken. In the third, the Content-Type's ISO-8859-1 wins over the default
    // declaration of UTF-8.
    const struct {
        const char* what;
        Reply answer;
    } cases[] = {
        {"UTF-8 bytes under a declaration of ISO-8859-1",
         {.body = SoapAnswer(Settings(R"(<Settings MDID="5087"/>)", name), latin1Declaration),
          .contentType = "text/xml; charset=utf-8"}},
        {"ISO-8859-1 bytes under a Content-Type of UTF-8",
         {.body = SoapAnswer(Settings(R"(<Settings MDID="5087"/>)", latin1Name), latin1Declaration),
          .contentType = "text/xml; charset=utf-8"}},
        {"ISO-8859-1 bytes under a declaration of UTF-8",
         {.body = SoapAnswer(Settings(R"(<Settings MDID="5087"/>)", latin1Name)),
          .contentType = "text/xml; charset=ISO-8859-1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Run(MessageKind::Settings, c.answer));
        // The expected value is the UTF-8 form in all cases, since the document holds the name in
        // UTF-8 whatever the answer was sent in.
        EXPECT_EQ(Doc().settings->Plant->PN, name);
    }
    EXPECT_TRUE(Host().calls().empty());
}

TEST_F(HostileAnswers, WithoutAnActivityLogTheMessageSaysTheReasonCouldNotBeLogged) {
    // The storage card the log lives on is gone.
    Doc().storageLocation = "Storage Card";
    Host().ExpectMessageBox();
    EXPECT_FALSE(Run(MessageKind::PickList, {.body = SoapAnswer("<HarvoPickListResponse/>")}));
    ASSERT_EQ(Host().calls().size(), 1u);
    // Compared as a whole, so the box may hold nothing besides this text. The answer is one that
    // the table above also has, which leaves the lost log as the only reason for a different
    // message.
    EXPECT_EQ(Host().calls()[0].text, "[msgAnswerUnreadableNotLogged]");
}

} // namespace
} // namespace harvo
