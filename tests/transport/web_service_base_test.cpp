/*
 * Drives WebServiceBase::Call from end to end against a loopback HTTP server, with scripted
 * dialogs and a temporary device folder. A call sends an empty probe, then the SOAP request, and
 * takes the document out of returnValue, checks it and hands it to the message's ReadResponse. The
 * tests queue the server's replies in that order, probe first, and afterwards compare the result,
 * the dialogs, what the reader got and the files in the log folder. The fixture holds the shared
 * document, settings and server; tests that loop over cases make a fresh dialog host for each
 * case.
 */
#include "transport/web_service_base.h"

#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <locale>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio.hpp>

#include "shell/document/harvo_doc.h"
#include "storage/activity_log.h"
#include "storage/code_page.h"
#include "storage/file_helpers.h"
#include "storage/settings_file.h"
#include "support/loopback_http_server.h"
#include "support/scripted_dialog_host.h"
#include "support/temp_device_folder.h"
#include "transport/xml_text.h"
#include "wire/service_constants.h"
#include "wire/xml_escape.h"

namespace harvo {
namespace {

using test::LoopbackHttpServer;
using test::ScriptedDialogHost;
using namespace std::chrono_literals;
using Result = WebServiceBase::CallResult;

constexpr const char* kResponseLog = "\\Harvo_XML\\Log\\TestResponse.xml";
constexpr const char* kFaultFile = "\\Harvo_XML\\Log\\ErrDownload.xml";

// What a reader reads of the answer document it is handed: the elements with
// their attributes and texts as the value queries give them, inside the
// returnValue wrapper the response log shows.
std::string ReadView(const pugi::xml_node& node, XmlTextForm form) {
    // DecodeXmlText gets this one buffer for each value. Its results are copied into the view at
    // once, so a later call cannot change what has been gathered.
    std::string scratch;
    std::string view = "<" + std::string(node.name());
    for (const pugi::xml_attribute attribute : node.attributes()) {
        view += " " + std::string(attribute.name()) + "=\"" +
                std::string(DecodeXmlText(attribute.value(), form, XmlTextKind::Text, scratch)) +
                "\"";
    }
    // An element without children reads as self-closed, so "<V></V>" and "<V/>" give the same
    // view.
    if (!node.first_child()) {
        return view + "/>";
    }
    view += ">";
    for (const pugi::xml_node child : node.children()) {
        // Elements, text and CDATA are taken over; other nodes, such as comments, leave no trace
        // in the view.
        if (child.type() == pugi::node_element) {
            view += ReadView(child, form);
        } else if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
            // The node type tells the decoder whether the text came from a CDATA section, where
            // "&amp;" is plain characters and not a reference.
            const XmlTextKind kind =
                child.type() == pugi::node_cdata ? XmlTextKind::Cdata : XmlTextKind::Text;
            view += DecodeXmlText(child.value(), form, kind, scratch);
        }
    }
    return view + "</" + std::string(node.name()) + ">";
}

// Takes the text form from the cursor, so the values are decoded the way the cursor itself
// prescribes.
std::string ReadView(const XmlCursor& root) {
    return "<returnValue>" + ReadView(root.element(), root.textForm()) + "</returnValue>";
}

// A message as the service messages are: fixed header and body, its own
// response log, and a reader that keeps what it was given.
class TestMessage final : public WebServiceBase {
public:
    using WebServiceBase::WebServiceBase;

    // Holds quotes, angle brackets and a bare ampersand, so the request test sees each of them
    // escaped.
    std::string BuildServiceHeader() override { return "<h a=\"1\">x&y</h>"; }
    // UTF-8 for an e with acute accent and a euro sign. ISO-8859-1 has the first as byte E9 but
    // has no euro sign, so one text exercises both ways of writing a character into the request.
    std::string BuildRequestBody() override { return "<b>caf\xC3\xA9 \xE2\x82\xAC</b>"; }
    std::string ResponseLogPath() override { return kResponseLog; }
    std::string FunctionCode() override { return function; }
    void ReadResponse(const XmlCursor& answerRoot) override {
        read.push_back(ReadView(answerRoot));
    }

    // A field and not a constant, because the test of lost answers sets the codes of real
    // operations.
    std::string function = "HARVOTEST";
    // Gets one entry for each ReadResponse call, so an empty vector proves that the answer was
    // withheld from the reader.
    std::vector<std::string> read;
};

// The SOAP answer of the service around an answer document.
std::string ServiceAnswer(std::string_view document) {
    // Escapes the document as the text of returnValue: "<T/>" travels as "&lt;T/&gt;". The
    // declaration constant is in escaped form already and is therefore put in front without
    // passing through EscapeXmlMarkup.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><env:Envelope "
           "xmlns:env=\"http://schemas.xmlsoap.org/soap/envelope/\"><env:Header/><env:Body>"
           "<ns0:processRequestResponse xmlns:ns0=\"urn:ZEV\"><returnValue>" +
           std::string(wire::kEscapedAnswerDeclaration) + EscapeXmlMarkup(document) +
           "</returnValue></ns0:processRequestResponse></env:Body></env:Envelope>";
}

// Code and message go in as they are, so a caller who wants markup characters in the message has
// to escape them, as in "Box &amp; pallet &lt;A&gt; full".
std::string ErrorDocument(std::string_view code, std::string_view message) {
    return "<TestResponse><Code xmlns=\"\">" + std::string(code) + "</Code><Message xmlns=\"\">" +
           std::string(message) + "</Message></TestResponse>";
}

// Sent with status 500 and later compared byte for byte with the fault file.
const std::string kFault =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><env:Envelope "
    "xmlns:env=\"http://schemas.xmlsoap.org/soap/envelope/\"><env:Body><env:Fault>"
    "<faultcode>env:Client</faultcode><faultstring>empty request</faultstring></env:Fault>"
    "</env:Body></env:Envelope>";

// Puts a dialog into one line, such as "error Harvo: [msgIntErrReq]", so that a whole sequence can
// be compared as strings. An icon other than Error reads as "plain".
std::string Describe(const ScriptedDialogHost::Call& call) {
    if (call.kind == ScriptedDialogHost::Kind::SelfClosingMessage) {
        return "info " + call.caption + ": " + call.text;
    }
    const char* icon = call.icon == MessageIcon::Error ? "error" : "plain";
    return std::string(icon) + " " + call.caption + ": " + call.text;
}

// Binding to port 0 lets the system choose a free port. The acceptor closes on return, so a
// connection to that port is refused as long as nothing else starts to listen there.
std::uint16_t ClosedPort() {
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor acceptor(
        io, boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0));
    return acceptor.local_endpoint().port();
}

class WebServiceBaseTest : public ::testing::Test {
protected:
    WebServiceBaseTest() {
        // Must exist before the tests run: some of them list the log folder, and
        // directory_iterator throws when the folder is absent.
        std::filesystem::create_directories(m_device.hostPath("\\Harvo_XML\\Log"));
        std::filesystem::create_directories(m_device.hostPath("\\Program Files\\Harvo"));
        // Points the document at this fixture's own server, whose port is known only once it has
        // started.
        m_doc.hostIP = m_server.host();
        m_doc.portNumber = std::to_string(m_server.port());
        m_doc.languageName = "English";
        // Each key gets itself in brackets as its text, so a dialog shows which label was used. A
        // message under a new key needs an entry here.
        for (const char* key : {"msgAddressNotAvail",
                                "msgErrInt",
                                "msgErrIntHTTP",
                                "msgIntErrReq",
                                "msgInvalidIPWS",
                                "msgProbeNotRecognised",
                                "msgServiceFoundByRequest",
                                "msgAnswerUnreadableNotLogged",
                                "lblConnect",
                                "lblHostIP",
                                "lblPortNr",
                                "msgConnected",
                                "msgProcessRequest",
                                "msgPleaseWait",
                                "msgRequestProcessedSuccessfully",
                                "lblConSucces",
                                "lblImportDate",
                                "ErrInvalidUser",
                                "ErrServerDown",
                                "ErrServerDown1",
                                "HRVO028",
                                "HRVO031",
                                "msgErrInt20",
                                "msgErrInt60",
                                "msgIntErr12029",
                                "msgServerNameInv",
                                "msgIntErr12031",
                                "msgAnswerLostSendAgain",
                                "msgIntErrConectionEnd",
                                "msgErrIntNotDefined",
                                "msgAnswerUnreadable"}) {
            m_doc.language.append({key, std::string("[") + key + "]"});
        }
        // Long enough that a slow machine does not fail the ordinary tests. The test of network
        // failures sits out its limits and therefore lowers them.
        m_config.connectTimeout = 5s;
        m_config.requestTimeout = 5s;
        m_host.AllowUnscriptedNotices();
    }

    // Answers the probe with an empty 200 and the request with `answer`.
    void AnswerRequestWith(LoopbackHttpServer::Reply answer) {
        // A default reply is the empty 200. Replies are used in the order queued, so leaving this
        // one out would hand the answer to the probe.
        m_server.Enqueue({});
        m_server.Enqueue(std::move(answer));
    }

    // With an empty web path the request goes to /zevgenericwebservice/, as the first test shows.
    Result Run(TestMessage& message, std::string_view webPath = "",
               CallMode mode = CallMode::Normal) {
        return message.Call(webPath, mode);
    }

    std::vector<std::string> Shown() const {
        // Reads the fixture's host only. Tests that make a host for each case collect the lines
        // from that one themselves.
        std::vector<std::string> shown;
        for (const auto& call : m_host.calls()) {
            shown.push_back(Describe(call));
        }
        return shown;
    }

    // Tells only that the file exists, so a test that loops over cases removes it before each
    // call.
    bool SettingsWritten() const { return m_device.exists(SettingsFilePath()); }

    // Declared first, so the folder is set up before the other members and outlives them on
    // destruction.
    test::TempDeviceFolder m_device;
    LoopbackHttpServer m_server;
    CHarvoDoc m_doc;
    ScriptedDialogHost m_host;
    ServiceConfig m_config;
};

TEST_F(WebServiceBaseTest, ProbeAndRequestCarryTheEscapedDocumentsToTheServiceAddress) {
    AnswerRequestWith({.body = ServiceAnswer("<TestResponse/>")});
    TestMessage message(m_doc, m_host, m_config);
    ASSERT_EQ(Run(message), Result::Read);

    const auto requests = m_server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& request : requests) {
        EXPECT_EQ(request.target, "/zevgenericwebservice/ZEVGenericWebService?WSDL");
        EXPECT_EQ(request.version, "HTTP/1.0");
        EXPECT_EQ(request.header("Content-Type"), "text/xml; charset=ISO-8859-1");
        // Both requests arrive on one connection, although the version is HTTP/1.0, where a
        // connection closes after a reply unless both sides agree to keep it.
        EXPECT_EQ(request.connection, requests[0].connection);
    }
    // The probe sends an empty action in quotes and no body; the request names the operation.
    EXPECT_EQ(requests[0].header("SOAPAction"), "\"\"");
    EXPECT_EQ(requests[0].body, "");
    EXPECT_EQ(requests[1].header("SOAPAction"), "\"processRequest\"");
    // The header's "x&y" becomes "x&amp;y" and its quotes "&quot;". In the body the accented
    // letter is the single byte E9, as the declared ISO-8859-1 requires, and the euro sign is the
    // character reference &#8364; with its ampersand left unescaped.
    EXPECT_EQ(requests[1].body,
              "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?><soap:Envelope "
              "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\" "
              "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
              "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
              "soap:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\" "
              "xmlns:soap-enc=\"http://schemas.xmlsoap.org/soap/encoding/\"><soap:Body>"
              "<ns0:processRequest xmlns:ns0=\"urn:ZEV\">"
              "<String_1>&lt;h a=&quot;1&quot;&gt;x&amp;y&lt;/h&gt;</String_1>"
              "<String_2>&lt;b&gt;caf\xE9 &#8364;&lt;/b&gt;</String_2>"
              "</ns0:processRequest></soap:Body></soap:Envelope>");
    // A normal call that succeeds shows the operator nothing; the step messages belong to the
    // connection test.
    EXPECT_TRUE(Shown().empty());
}

TEST_F(WebServiceBaseTest, ConnectionTestUsesTheEditedAddressAndTheGivenWebPath) {
    AnswerRequestWith({.body = ServiceAnswer("<TestResponse/>")});
    m_doc.useEditedSettings = true;
    // The working address moves to the edited fields and the stored one is made useless, so the
    // call can succeed only if it takes the edited settings.
    m_doc.editHostIP = m_doc.hostIP;
    m_doc.editPortNumber = m_doc.portNumber;
    m_doc.hostIP = "192.0.2.1"; // never contacted
    m_doc.portNumber = "0";
    TestMessage message(m_doc, m_host, m_config);
    ASSERT_EQ(Run(message, "harvo"), Result::Read);
    ASSERT_EQ(m_server.Requests().size(), 2u);
    // The given path replaces the default first segment; the service name and the query stay the
    // same.
    EXPECT_EQ(m_server.Requests()[1].target, "/harvo/ZEVGenericWebService?WSDL");
}

TEST_F(WebServiceBaseTest, AnswersDecideTheResultTheMessagesAndTheFilesWritten) {
    using Reply = LoopbackHttpServer::Reply;
    struct Case {
        const char* what;
        Reply answer;
        Result result;
        std::vector<std::string> shown;
        std::vector<std::string> read;
        std::string logStart; // what the response log starts with; empty: no log
        bool faultFile;
    };
    const std::string invalidUser(wire::kInvalidUserMessage);
    const std::string noConnection(wire::kNoConnectionMessage);
    // Used whole in the first row and cut to half its length in the row for an answer that ends
    // inside the payload.
    const std::string answer = ServiceAnswer("<TestResponse><V>a &amp; b</V></TestResponse>");
    // Shown for answers that carry no recognisable SOAP document: an empty body, plain text, a web
    // page or a truncated envelope.
    const std::string unanswerable = "error [msgErrIntHTTP]: 12152: The server response could "
                                     "not be parsed.";
    // The rows fall into groups. A readable document reaches the reader and, as payload, the
    // response log. A fault goes to the fault file instead. A document with a filled Code is a
    // refusal: known messages and label keys become table texts, while code "Error" shows the
    // server's own words, decoded. A Code holding one blank is no error. Where a refused answer is
    // logged, the log starts with the text the operator saw, such as "[HRVO031] ".
    const Case cases[] = {
        {"answer document",
         {.body = answer},
         Result::Read,
         {},
         {"<returnValue><TestResponse><V>a & b</V></TestResponse></returnValue>"},
         "<returnValue><TestResponse><V>a & b</V></TestResponse></returnValue>",
         false},
        {"invalid UTF-8 in the answer",
         {.body = ServiceAnswer("<T>\xE9</T>")},
         Result::Failed,
         {"error Harvo: [msgAnswerUnreadable]"},
         {},
         "[msgAnswerUnreadable] ",
         false},
        {"blank code is no error",
         {.body = ServiceAnswer("<T><Code> </Code></T>")},
         Result::Read,
         {},
         {"<returnValue><T><Code> </Code></T></returnValue>"},
         "<returnValue>",
         false},
        {"SOAP fault",
         {.status = 500, .body = kFault},
         Result::Failed,
         {"error Harvo: [msgIntErrReq]"},
         {},
         "",
         true},
        {"invalid user",
         {.body = ServiceAnswer(ErrorDocument("1", invalidUser))},
         Result::Failed,
         {"plain [lblImportDate]: [ErrInvalidUser]"},
         {},
         "[ErrInvalidUser] <env:Envelope",
         false},
        {"server cannot connect",
         {.body = ServiceAnswer(ErrorDocument("1", noConnection))},
         Result::Failed,
         {"plain [lblImportDate]: [ErrServerDown]"},
         {},
         "[ErrServerDown] ",
         false},
        {"other message with code 1",
         {.body = ServiceAnswer(ErrorDocument("1", "down"))},
         Result::Failed,
         {"plain [lblImportDate]: [ErrServerDown1]"},
         {},
         "[ErrServerDown1] ",
         false},
        {"server's own message",
         {.body = ServiceAnswer(ErrorDocument("Error", "Box &amp; pallet &lt;A&gt; full"))},
         Result::Failed,
         {"plain [lblImportDate]: Box & pallet <A> full"},
         {},
         "Box & pallet <A> full ",
         false},
        {"label key code",
         {.body = ServiceAnswer("<T><Code>HRVO031</Code><Message>Location unknown</Message></T>")},
         Result::Failed,
         {"plain [lblImportDate]: [HRVO031]"},
         {},
         "[HRVO031] ",
         false},
        {"empty answer", {.body = ""}, Result::Failed, {unanswerable}, {}, "12152: ", false},
        {"not XML", {.body = "hello"}, Result::Failed, {unanswerable}, {}, "12152: ", false},
        {"web page",
         {.status = 404, .body = "<html>gone</html>"},
         Result::Failed,
         {unanswerable},
         {},
         "",
         false},
        {"cut off in the payload",
         {.body = answer.substr(0, answer.size() / 2)},
         Result::Failed,
         {unanswerable},
         {},
         "",
         false},
        {"fault marker in the first character",
         {.body = "env:Fault"},
         Result::Failed,
         {unanswerable},
         {},
         "",
         false},
        {"payload shorter than the declaration",
         {.body = "<returnValue>&lt;T/&gt;</returnValue>"},
         Result::Failed,
         {unanswerable},
         {},
         "",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The old content makes both outcomes visible: the call has to delete this file when there
        // is no fault and has to replace it when there is one.
        m_device.writeFile(kFaultFile, "old fault");
        // Empties the log, so the text that an earlier case left behind cannot satisfy the check.
        m_device.writeFile(kResponseLog, "");
        // Without this the file written for an earlier case would count as written by this one.
        std::filesystem::remove(m_device.hostPath(SettingsFilePath()));
        // A fresh host for each case keeps the dialogs and cues of one call apart from those of
        // the next.
        ScriptedDialogHost host;
        host.AllowUnscriptedNotices();
        AnswerRequestWith(c.answer);
        TestMessage message(m_doc, host, m_config);

        EXPECT_EQ(Run(message), c.result);
        std::vector<std::string> shown;
        for (const auto& call : host.calls()) {
            shown.push_back(Describe(call));
        }
        EXPECT_EQ(shown, c.shown);
        // Every error or refusal the operator sees sounds the refusal, once.
        EXPECT_EQ(host.cues(),
                  std::vector<Cue>(host.CallsOf(ScriptedDialogHost::Kind::MessageBox).size(),
                                   Cue::Refused));
        EXPECT_EQ(message.read, c.read);
        EXPECT_TRUE(m_device.readFile(kResponseLog).starts_with(c.logStart))
            << m_device.readFile(kResponseLog);
        EXPECT_EQ(m_device.exists(kFaultFile), c.faultFile);
        if (c.faultFile) {
            // The fault file keeps the bytes of the answer as the server sent them, including its
            // declaration.
            EXPECT_EQ(m_device.readFile(kFaultFile), c.answer.body);
        }
        // Only answers that reach the checks rewrite the settings file.
        EXPECT_EQ(SettingsWritten(), !c.faultFile);
        // The payload written while the document was checked replaces the
        // log only for an answer that is read, and leaves nothing behind.
        for (const auto& entry :
             std::filesystem::directory_iterator(m_device.hostPath("\\Harvo_XML\\Log"))) {
            EXPECT_FALSE(IsTemporaryFileName(entry.path().filename().string())) << entry.path();
        }
        // The error text is empty exactly when the answer was read; each failed row leaves one.
        EXPECT_EQ(message.errorText().empty(), c.result == Result::Read);
    }
}

// The answer document every shape below carries, the payload its response log
// holds, and what the reader reads of it.
constexpr std::string_view kShapeDocument = "<TestResponse><V a=\"1\">S\xC3\xBC"
                                            "d &amp;amp; more</V></TestResponse>";
// Here the double escaping has lost one level: "&amp;amp;" in the document is "&amp;" in the
// payload. The literal is split after \xBC because the next letter, d, is a hexadecimal digit and
// would be taken into the escape.
constexpr std::string_view kShapePayload = "<returnValue><TestResponse><V a=\"1\">S\xC3\xBC"
                                           "d &amp; more</V></TestResponse>"
                                           "</returnValue>";
// Differs from the payload in one place: the reader decodes "&amp;" once more and gets a plain
// "&".
constexpr std::string_view kShapeRead = "<returnValue><TestResponse><V a=\"1\">S\xC3\xBC"
                                        "d & more</V></TestResponse>"
                                        "</returnValue>";

// Builds a raw reply for framings that the server's ordinary reply does not give. Each header line
// passed in must bring its own line end, because only the blank line after the headers is added
// here.
std::string HttpReply(std::string_view headers, std::string_view body) {
    return "HTTP/1.1 200 OK\r\n" + std::string(headers) + "\r\n" + std::string(body);
}

std::string Chunked(std::string_view body) {
    std::string out;
    // Cuts the body into pieces of up to 100 bytes. 250 bytes give chunks of 100, 100 and 50,
    // announced as 64, 64 and 32 in hexadecimal. An empty body gives no piece and leaves just the
    // closing chunk.
    for (std::size_t at = 0; at < body.size(); at += 100) {
        const std::string_view chunk = body.substr(at, 100);
        // A size of at most 100 takes two hexadecimal digits, so with the line end and the
        // terminating zero the buffer has ample room.
        char size[16];
        std::snprintf(size, sizeof size, "%zx\r\n", chunk.size());
        out += size;
        out += chunk;
        out += "\r\n";
    }
    // A chunk of size zero followed by an empty line marks the end of the body.
    return out + "0\r\n\r\n";
}

// Wraps one document in the envelopes and framings of different SOAP stacks. Whatever the prefix,
// escaping, character set or transfer form, the reader and the response log must get the same
// content.
TEST_F(WebServiceBaseTest, AnswersOfEverySoapStackAreReadAlike) {
    using Reply = LoopbackHttpServer::Reply;
    const std::string declaration(wire::kAnswerDeclaration);
    const std::string document = declaration + std::string(kShapeDocument);
    const std::string escaped = EscapeXmlMarkup(document);
    std::string lessThanOnly;
    std::string references;
    for (const char c : document) {
        // Leaves ">" as it is, which XML allows in text. The ampersand has to be escaped as well,
        // or the document's own references would be resolved one level too early.
        lessThanOnly += c == '<'   ? std::string("&lt;")
                        : c == '&' ? std::string("&amp;")
                                   : std::string(1, c);
        // The same document with decimal references in place of the named ones: 60 is "<", 62 is
        // ">" and 38 is "&".
        references += c == '<'   ? std::string("&#60;")
                      : c == '>' ? std::string("&#62;")
                      : c == '&' ? std::string("&#38;")
                                 : std::string(1, c);
    }
    // CDATA needs no escaping. It holds the document whole because the sequence "]]>" does not
    // occur in it.
    const std::string cdata = "<![CDATA[" + document + "]]>";
    // The wrapper argument is the opening tag of the response element; its closing tag has to come
    // at the end of value. The prefix is used both for the envelope tags and for the namespace
    // declaration.
    auto soap = [](std::string_view prefix, std::string_view wrapper, std::string_view value) {
        const std::string p(prefix);
        return "<" + p + ":Envelope xmlns:" + p +
               "=\"http://schemas.xmlsoap.org/soap/envelope/\" "
               "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
               "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"><" +
               p + ":Body>" + std::string(wrapper) + std::string(value) + "</" + p + ":Body></" +
               p + ":Envelope>";
    };
    const std::string nodeSoap =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>" +
        soap("soap", "<tns:processRequestResponse xmlns:tns=\"urn:ZEV\">",
             "<tns:returnValue>" + escaped + "</tns:returnValue></tns:processRequestResponse>");
    const std::string soapLite =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" +
        soap("soap", "<namesp1:processRequestResponse xmlns:namesp1=\"urn:ZEV\">",
             "<returnValue xsi:type=\"xsd:string\">" + escaped +
                 "</returnValue></namesp1:processRequestResponse>");
    // Builds the envelope for the rows that differ only in how the payload is written. It adds no
    // XML declaration, so a row that needs one puts it in front.
    auto plain = [&](std::string_view value) {
        return soap("SOAP-ENV", "<ns1:processRequestResponse xmlns:ns1=\"urn:ZEV\">",
                    "<returnValue>" + std::string(value) +
                        "</returnValue></ns1:processRequestResponse>");
    };
    // Puts line breaks and indentation around the payload inside returnValue as well. This white
    // space must show neither in the log nor in what the reader gets.
    const std::string pretty =
        "<?xml version=\"1.0\"?>\n<soapenv:Envelope\n    "
        "xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\">\n  <soapenv:Header/>\n  "
        "<soapenv:Body>\n    <ns:processRequestResponse xmlns:ns=\"urn:ZEV\">\n      "
        "<returnValue>\n        " +
        escaped +
        "\n      </returnValue>\n    </ns:processRequestResponse>\n  </soapenv:Body>\n"
        "</soapenv:Envelope>\n";
    // The u with umlaut is the single byte FC here, which is not valid UTF-8 before a plain
    // letter. The row passes only if the named character set is used for decoding. The literal is
    // split because the following d would otherwise join the escape.
    std::string latin1Document = declaration + "<TestResponse><V a=\"1\">S\xFC"
                                               "d &amp;amp; more</V></TestResponse>";
    // Names the character set in the XML declaration too. Another row below sends the same payload
    // without a declaration, so that the quoted charset in the Content-Type has to be enough.
    const std::string latin1 =
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + plain(EscapeXmlMarkup(latin1Document));
    struct Case {
        const char* what;
        Reply answer;
    };
    // Rows with a body let the server write the HTTP headers; rows with raw text bring their own
    // status line and headers, for HTTP/1.1 with chunks and for a body that ends when the
    // connection closes.
    const Case cases[] = {
        {"node-soap: qualified returnValue", {.body = nodeSoap}},
        {"SOAP::Lite: typed returnValue", {.body = soapLite}},
        {"returnValue in no namespace",
         {.body = soap("env", "<ns0:processRequestResponse xmlns:ns0=\"urn:ZEV\">",
                       "<returnValue xmlns=\"\">" + escaped +
                           "</returnValue></ns0:processRequestResponse>")}},
        {"greater-than left unescaped", {.body = plain(lessThanOnly)}},
        {"character references", {.body = plain(references)}},
        {"CDATA", {.body = plain(cdata)}},
        {"no XML declaration", {.body = plain(escaped)}},
        {"declaration in single quotes",
         {.body = "<?xml version='1.0' encoding='UTF-8'?>" + plain(escaped)}},
        {"byte order mark", {.body = "\xEF\xBB\xBF<?xml version=\"1.0\"?>" + plain(escaped)}},
        {"pretty-printed", {.body = pretty}},
        {"ISO-8859-1 declared as such",
         {.body = latin1, .contentType = "text/xml; charset=ISO-8859-1"}},
        {"ISO-8859-1 named by the Content-Type only",
         {.body = plain(EscapeXmlMarkup(latin1Document)),
          .contentType = "text/xml; charset=\"iso-8859-1\""}},
        {"HTTP/1.1 chunked",
         {.raw =
              HttpReply("Content-Type: text/xml; charset=utf-8\r\nTransfer-Encoding: chunked\r\n",
                        Chunked(nodeSoap))}},
        {"HTTP/1.1 close-delimited",
         {.raw = HttpReply("Content-Type: text/xml\r\nConnection: close\r\n", soapLite)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_device.writeFile(kResponseLog, "");
        ScriptedDialogHost host;
        host.AllowUnscriptedNotices();
        AnswerRequestWith(c.answer);
        TestMessage message(m_doc, host, m_config);
        EXPECT_EQ(Run(message), Result::Read);
        EXPECT_EQ(message.read, std::vector<std::string>{std::string(kShapeRead)});
        // The log is written in Windows-1252 and not in UTF-8: the two bytes C3 BC of the payload
        // are the one byte FC in the file.
        EXPECT_EQ(m_device.readFile(kResponseLog), Utf8ToWindows1252(kShapePayload));
        EXPECT_TRUE(host.calls().empty());
    }
}

TEST_F(WebServiceBaseTest, FaultsOfAnyPrefixKeepTheAnswerInTheFaultFile) {
    // The prefix is the sender's free choice, so a fault has to be recognised with prefixes other
    // than the "env" used further up.
    for (const std::string prefix : {"SOAP-ENV", "soap", "s"}) {
        SCOPED_TRACE(prefix);
        const std::string fault = "<" + prefix + ":Envelope xmlns:" + prefix +
                                  "=\"http://schemas.xmlsoap.org/soap/envelope/\"><" + prefix +
                                  ":Body><" + prefix + ":Fault><faultcode>" + prefix +
                                  ":Server</faultcode><faultstring>down</faultstring></" + prefix +
                                  ":Fault></" + prefix + ":Body></" + prefix + ":Envelope>";
        // Starts empty, so the comparison below cannot pass on the fault of the previous prefix.
        m_device.writeFile(kFaultFile, "");
        ScriptedDialogHost host;
        host.AllowUnscriptedNotices();
        AnswerRequestWith({.status = 500, .body = fault});
        TestMessage message(m_doc, host, m_config);
        EXPECT_EQ(Run(message), Result::Failed);
        ASSERT_EQ(host.calls().size(), 1u);
        EXPECT_EQ(Describe(host.calls()[0]), "error Harvo: [msgIntErrReq]");
        EXPECT_EQ(m_device.readFile(kFaultFile), fault);
        // A fault is not an answer document, so the reader must not be called.
        EXPECT_TRUE(message.read.empty());
    }
}

// A message that expects its own answer root, as every service message does.
class RootedMessage final : public WebServiceBase {
public:
    using WebServiceBase::WebServiceBase;

    std::string ResponseLogPath() override { return kResponseLog; }
    std::string FunctionCode() override { return "HARVOTEST"; }
    // TestMessage leaves this out and therefore accepts roots such as "T". With a name given, an
    // answer with another root is refused before ReadResponse.
    std::string AnswerRootName() override { return "TestResponse"; }
    void ReadResponse(const XmlCursor& answerRoot) override {
        read.push_back(ReadView(answerRoot));
    }

    std::vector<std::string> read;
};

// The SOAP envelope is in order in these cases but the document inside is not. The operator gets
// one general message, and the precise reason goes to the activity log.
TEST_F(WebServiceBaseTest, UnreadableAnswerDocumentsAreFailuresTheOperatorSees) {
    struct Case {
        const char* what;
        std::string document; // inside returnValue, before escaping
        std::string reason;   // what the activity log line holds
    };
    // TestResponse and 1001 nested elements make 1002 levels, past the limit of 1000. The elements
    // are left open, yet the expected reason is the depth, so the depth has to be noticed before
    // the missing end tags.
    const std::string deep = std::string("<TestResponse>") + [] {
        std::string nested;
        for (int i = 0; i < 1001; ++i) {
            nested += "<a>";
        }
        return nested;
    }();
    // A prefixed root is refused even though its local name fits, and a document type declaration
    // is refused as such, before its entity matters. "Declaration only" has an empty document, so
    // nothing follows the declaration that ServiceAnswer adds.
    const Case cases[] = {
        {"not XML", "hello", "not well-formed"},
        {"cut off", "<TestResponse><V>1</V>", "not well-formed"},
        {"declaration only", "", "No document element"},
        {"another root", "<PickListResponse><V>1</V></PickListResponse>",
         "root is PickListResponse, not TestResponse"},
        {"two roots", "<TestResponse/><TestResponse/>", "more than one root"},
        {"prefixed root", "<x:TestResponse xmlns:x=\"urn:x\"/>", "not TestResponse"},
        {"too deep", deep, "nests deeper than 1000 levels"},
        {"document type declaration",
         "<!DOCTYPE TestResponse [<!ENTITY e \"x\">]><TestResponse>&e;</TestResponse>",
         "document type declaration"},
        {"stray ampersand", "<TestResponse><V>a & b</V></TestResponse>", "starts no reference"},
        {"list of empty entries",
         [] {
             // 70000 empty M elements plus L and TestResponse give the 70002 that the reason
             // names. Elements this short are too many for the size of the text, which is what the
             // check measures.
             std::string list = "<TestResponse><L>";
             for (int i = 0; i < 70000; ++i) {
                 list += "<M/>";
             }
             return list + "</L></TestResponse>";
         }(),
         "holds more elements than its size allows (70002 in "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string activityLog = ActivityLogPath("");
        // Removes the log, so the reason found below comes from this case and not from an earlier
        // one.
        std::filesystem::remove(m_device.hostPath(activityLog));
        m_device.writeFile(kResponseLog, "");
        ScriptedDialogHost host;
        host.AllowUnscriptedNotices();
        AnswerRequestWith({.body = ServiceAnswer(c.document)});
        RootedMessage message(m_doc, host, m_config);
        EXPECT_EQ(message.Call("", CallMode::Normal), Result::Failed);
        ASSERT_EQ(host.calls().size(), 1u);
        EXPECT_EQ(Describe(host.calls()[0]), "error Harvo: [msgAnswerUnreadable]");
        EXPECT_TRUE(message.read.empty());
        const std::string logged = m_device.readFile(activityLog);
        // The log line names the operation through FunctionCode, so a reader of the log can tell
        // which message failed.
        EXPECT_NE(logged.find("WebServiceBase.Error reading the answer to HARVOTEST: "),
                  std::string::npos)
            << logged;
        EXPECT_NE(logged.find(c.reason), std::string::npos) << logged;
        // When a document is refused, the response log keeps the raw answer behind the message,
        // starting with its envelope, in place of the payload.
        EXPECT_TRUE(
            m_device.readFile(kResponseLog).starts_with("[msgAnswerUnreadable] <env:Envelope"));
        for (const auto& entry :
             std::filesystem::directory_iterator(m_device.hostPath("\\Harvo_XML\\Log"))) {
            EXPECT_FALSE(IsTemporaryFileName(entry.path().filename().string())) << entry.path();
        }
    }
}

// Here the fault lies in the envelope and not in the document. Each body is refused before a
// document is taken out, and the operator sees the 12152 text whatever the cause was.
TEST_F(WebServiceBaseTest, AnswersThatAreNoSoapAnswerOfTheOperationAreRefusedWithTheReason) {
    struct Case {
        const char* what;
        std::string body;
        std::string reason;
    };
    const std::string envelope =
        "<e:Envelope xmlns:e=\"http://schemas.xmlsoap.org/soap/envelope/\">";
    // The rows go inwards step by step: the envelope's namespace, the namespace of the response
    // element, the presence of returnValue and finally its content, which has to be text and not
    // elements.
    const Case cases[] = {
        {"SOAP 1.2 envelope",
         "<e:Envelope xmlns:e=\"http://www.w3.org/2003/05/soap-envelope\"><e:Body/></e:Envelope>",
         "not a SOAP 1.1 envelope"},
        {"wrapper of another service",
         envelope + "<e:Body><x:r xmlns:x=\"urn:other\"><returnValue>&lt;T/&gt;</returnValue></x:r>"
                    "</e:Body></e:Envelope>",
         "no answer in the namespace urn:ZEV"},
        {"no returnValue",
         envelope + "<e:Body><x:r xmlns:x=\"urn:ZEV\"><result>&lt;T/&gt;</result></x:r></e:Body>"
                    "</e:Envelope>",
         "no returnValue"},
        {"returnValue holding elements",
         envelope + "<e:Body><x:r xmlns:x=\"urn:ZEV\"><returnValue><T/></returnValue></x:r>"
                    "</e:Body></e:Envelope>",
         "holds elements"},
        {"web page", "<html><body>proxy login</body></html>", "not a SOAP 1.1 envelope"},
        {"envelope of empty elements",
         envelope + "<e:Body>" +
             [] {
                 std::string filler;
                 // 70000 elements of four bytes make 280000 bytes that are almost nothing but
                 // elements, so the limit on elements for a given size applies to the envelope as
                 // well as to the document.
                 for (int i = 0; i < 70000; ++i) {
                     filler += "<x/>";
                 }
                 return filler;
             }() +
             "</e:Body></e:Envelope>",
         "holds more elements than its size allows"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(m_device.hostPath(ActivityLogPath("")));
        ScriptedDialogHost host;
        host.AllowUnscriptedNotices();
        AnswerRequestWith({.body = c.body});
        TestMessage message(m_doc, host, m_config);
        EXPECT_EQ(Run(message), Result::Failed);
        ASSERT_EQ(host.calls().size(), 1u);
        EXPECT_EQ(Describe(host.calls()[0]),
                  "error [msgErrIntHTTP]: 12152: The server response could not be parsed.");
        EXPECT_TRUE(message.read.empty());
        // The dialog is the same for all rows, so the activity log is the one place where they can
        // be told apart.
        EXPECT_NE(m_device.readFile(ActivityLogPath("")).find(c.reason), std::string::npos);
    }
}

TEST_F(WebServiceBaseTest, AnswerOfManyMegabytesArrivesWhole) {
    std::string document = "<TestResponse><Lines>";
    // The un-escape's final pass also decodes the document's own "&amp;".
    std::string expected = document;
    // Lines of a realistic length: an answer much denser in elements is
    // refused for the memory it would take.
    while (document.size() < (8u << 20)) {
        document +=
            "<Line Code=\"A&amp;B\" Text=\"a line of a realistic length\">\xC3\xA9t\xC3\xA9</Line>";
        expected +=
            "<Line Code=\"A&B\" Text=\"a line of a realistic length\">\xC3\xA9t\xC3\xA9</Line>";
    }
    document += "</Lines></TestResponse>";
    expected += "</Lines></TestResponse>";
    AnswerRequestWith({.body = ServiceAnswer(document)});
    TestMessage message(m_doc, m_host, m_config);
    ASSERT_EQ(Run(message), Result::Read);
    // Checked before the content, because read[0] would be out of range if the reader had not been
    // called.
    ASSERT_EQ(message.read.size(), 1u);
    EXPECT_EQ(message.read[0], "<returnValue>" + expected + "</returnValue>");
}

// A reader that notes the thread it reads on and, when asked to, returns only
// once the waiting thread's hook has run while it read, or after a generous
// time-out.
class WatchedReader final : public WebServiceBase {
public:
    using WebServiceBase::WebServiceBase;

    std::string ResponseLogPath() override { return kResponseLog; }
    void ReadResponse(const XmlCursor&) override {
        // Noted before the early return, so the thread is known for small answers too.
        readOn = std::this_thread::get_id();
        // A small answer is read on the calling thread, the one that would also run the hook.
        // Waiting here would block that thread until the time-out.
        if (!waitForHook) {
            return;
        }
        // wait_for gives the lock up while it waits, which lets Hook take it from the other
        // thread. Setting the flag under the lock ensures that Hook does not miss it.
        std::unique_lock lock(mutex);
        reading = true;
        // The predicate guards against spurious wake-ups. The result is false when ten seconds
        // pass without the hook, so a failure shows up as a failed check and not as a hang.
        hookRanWhileReading = hookRan.wait_for(lock, 10s, [this] { return hooked; });
    }

    void Hook() {
        const std::lock_guard lock(mutex);
        // The hook may also run while the call waits for the network. Such runs must not count, so
        // they are ignored until reading has begun.
        if (reading) {
            hooked = true;
            hookRan.notify_all();
        }
    }

    bool waitForHook = false;
    std::thread::id readOn;
    // Guards reading and hooked, which both threads touch while the answer is read. The other
    // results are written on the reading thread and looked at by the test after Call has returned.
    std::mutex mutex;
    std::condition_variable hookRan;
    bool reading = false;
    bool hooked = false;
    bool hookRanWhileReading = false;
};

// A large answer is read beside the painting window; a small one at once on
// the calling thread, where a hand-over would cost more than the reading.
TEST_F(WebServiceBaseTest, TheWindowKeepsPaintingWhileALargeAnswerIsRead) {
    struct Case {
        const char* what;
        std::size_t textBytes;
        bool readBeside;
    };
    // 100 and 65536 bytes of text lie on either side of the size at which the reading moves to
    // another thread. A changed limit has to stay between them, or the rows need new sizes.
    const Case cases[] = {
        {"small answer", 100, false},
        {"large answer", 64 * 1024, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WatchedReader* reader = nullptr;
        // The hook is set before the message exists, so it goes through a pointer that is filled
        // in later and does nothing while that is null.
        m_config.whileWaiting = [&reader] {
            if (reader != nullptr) {
                reader->Hook();
            }
        };
        AnswerRequestWith(
            {.body = ServiceAnswer("<TestResponse><V>" + std::string(c.textBytes, 'a') +
                                   "</V></TestResponse>")});
        WatchedReader message(m_doc, m_host, m_config);
        message.waitForHook = c.readBeside;
        reader = &message;
        EXPECT_EQ(message.Call("", CallMode::Normal), Result::Read);
        // The thread ids differ exactly when the answer was read beside the caller.
        EXPECT_EQ(message.readOn != std::this_thread::get_id(), c.readBeside);
        EXPECT_EQ(message.hookRanWhileReading, c.readBeside);
        // The hook stays in m_config after this round, while the message is about to be destroyed;
        // clearing the pointer keeps the hook from reaching it.
        reader = nullptr;
    }
}

// The code HRVO028 is quiet once: the first call sets hrvo028Seen in the document and shows
// nothing, and the second finds it set and shows the message. Both calls fail and carry the error
// text, so a caller has to look at the result and not wait for a dialog.
TEST_F(WebServiceBaseTest, FirstCountWarningPassesSilentlyAndTheNextOneShows) {
    m_doc.hrvo028Seen = false;
    const std::string warning = ServiceAnswer(ErrorDocument("HRVO028", "counted before"));
    for (int call = 0; call < 2; ++call) {
        AnswerRequestWith({.body = warning});
        TestMessage message(m_doc, m_host, m_config);
        EXPECT_EQ(Run(message), Result::Failed);
        EXPECT_EQ(message.errorText(), "[HRVO028]");
        EXPECT_TRUE(message.read.empty());
        EXPECT_TRUE(m_doc.hrvo028Seen);
    }
    // One line for two calls: the first warning was silent.
    EXPECT_EQ(Shown(), std::vector<std::string>{"plain [lblImportDate]: [HRVO028]"});
    // The silent warning sounds nothing either.
    EXPECT_EQ(m_host.cues(), std::vector<Cue>{Cue::Refused});
}

TEST_F(WebServiceBaseTest, NetworkFailuresAreShownAndNothingIsRead) {
    using Behaviour = LoopbackHttpServer::Behaviour;
    struct Case {
        const char* what;
        std::string host;
        std::string port;
        std::vector<LoopbackHttpServer::Reply> replies;
        Result result;
        std::string shown;
    };
    const std::string port = std::to_string(m_server.port());
    // The result tells how far the call came. Without a usable address, or when the probe fails,
    // it is NotExchanged; once the request is under way it is Failed. An empty first reply in a
    // row is the probe's 200. The time-outs differ too: an unanswered probe gives msgErrInt20, an
    // unanswered request msgErrInt60.
    const Case cases[] = {
        {"no host", "", port, {}, Result::NotExchanged, "error [msgErrInt]: [msgAddressNotAvail]"},
        {"no port",
         "127.0.0.1",
         "",
         {},
         Result::NotExchanged,
         "error [msgErrInt]: [msgAddressNotAvail]"},
        {"port 0",
         "127.0.0.1",
         "0",
         {},
         Result::NotExchanged,
         "error [msgErrInt]: [msgAddressNotAvail]"},
        {"refused",
         "127.0.0.1",
         std::to_string(ClosedPort()),
         {},
         Result::NotExchanged,
         "error [msgErrInt]: 12029: [msgIntErr12029]"},
        {"probe reset",
         "127.0.0.1",
         port,
         {{.behaviour = Behaviour::Reset}},
         Result::NotExchanged,
         "error Harvo: [msgAddressNotAvail]"},
        {"probe unanswered",
         "127.0.0.1",
         port,
         {{.behaviour = Behaviour::NeverAnswer}},
         Result::NotExchanged,
         "error [msgErrInt]: [msgErrInt20]"},
        {"request unanswered",
         "127.0.0.1",
         port,
         {{}, {.behaviour = Behaviour::NeverAnswer}},
         Result::Failed,
         "error [msgErrIntHTTP]: [msgErrInt60]"},
        {"request stops half-way",
         "127.0.0.1",
         port,
         {{}, {.behaviour = Behaviour::AnswerHalfAndStop, .body = ServiceAnswer("<T/>")}},
         Result::Failed,
         "error [msgErrIntHTTP]: [msgErrInt60]"},
        {"request reset",
         "127.0.0.1",
         port,
         {{}, {.behaviour = Behaviour::Reset}},
         Result::Failed,
         "error [msgErrIntHTTP]: 12031: [msgIntErr12031]"},
        {"request closed half-way",
         "127.0.0.1",
         port,
         {{}, {.behaviour = Behaviour::AnswerHalfAndClose, .body = ServiceAnswer("<T/>")}},
         Result::Failed,
         "error [msgErrIntHTTP]: 12030: [msgIntErrConectionEnd]"},
    };
    // Three rows wait until a limit runs out, so the five seconds of the fixture would make this
    // test needlessly slow.
    m_config.connectTimeout = 300ms;
    m_config.requestTimeout = 300ms;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int connectionsBefore = m_server.Connections();
        // A row queues just the replies that its call will use. One left over would answer the
        // probe of the next row.
        for (const auto& reply : c.replies) {
            m_server.Enqueue(reply);
        }
        m_doc.hostIP = c.host;
        m_doc.portNumber = c.port;
        std::filesystem::remove(m_device.hostPath(SettingsFilePath()));
        ScriptedDialogHost host;
        host.AllowUnscriptedNotices();
        TestMessage message(m_doc, host, m_config);

        EXPECT_EQ(Run(message), c.result);
        ASSERT_EQ(host.calls().size(), 1u);
        EXPECT_EQ(Describe(host.calls()[0]), c.shown);
        // The error text that a caller can query is the text of the dialog, without its caption.
        EXPECT_EQ(message.errorText(), host.calls()[0].text);
        EXPECT_TRUE(message.read.empty());
        EXPECT_FALSE(SettingsWritten());
        // With a missing host, a missing port or port 0 the call must give up before it opens a
        // connection.
        if (c.port.empty() || c.port == "0" || c.host.empty()) {
            EXPECT_EQ(m_server.Connections(), connectionsBefore);
        }
    }
}

// After a lost answer the operator cannot know whether the change was made. For operations that
// change stock the message therefore gets a second line under msgAnswerLostSendAgain; the function
// code decides which operations these are.
TEST_F(WebServiceBaseTest, AChangeWhoseAnswerWasLostSaysSendingItAgainIsSafe) {
    using Behaviour = LoopbackHttpServer::Behaviour;
    struct Case {
        const char* function;
        Behaviour behaviour;
        std::string shown;
    };
    const Case cases[] = {
        {"HARVOMOVESTOCK", Behaviour::Reset,
         "error [msgErrIntHTTP]: 12031: [msgIntErr12031]\n[msgAnswerLostSendAgain]"},
        {"HARVOSTOCKCOUNT", Behaviour::AnswerHalfAndClose,
         "error [msgErrIntHTTP]: 12030: [msgIntErrConectionEnd]\n[msgAnswerLostSendAgain]"},
        // A look-up changes nothing: the plain message.
        {"HARVOSTOCKEDITEMS", Behaviour::Reset, "error [msgErrIntHTTP]: 12031: [msgIntErr12031]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        m_server.Enqueue({});
        // The body matters for the row that breaks off half-way, which needs something to cut.
        m_server.Enqueue({.behaviour = c.behaviour, .body = ServiceAnswer("<T/>")});
        ScriptedDialogHost host;
        host.AllowUnscriptedNotices();
        TestMessage message(m_doc, host, m_config);
        // Set after construction and before the call, since the code is asked for through
        // FunctionCode.
        message.function = c.function;
        EXPECT_EQ(Run(message), Result::Failed);
        ASSERT_EQ(host.calls().size(), 1u);
        EXPECT_EQ(Describe(host.calls()[0]), c.shown);
        EXPECT_TRUE(message.read.empty());
    }
}

TEST_F(WebServiceBaseTest, ConnectionTestReportsEveryStep) {
    AnswerRequestWith({.body = ServiceAnswer("<TestResponse/>")});
    TestMessage message(m_doc, m_host, m_config);
    ASSERT_EQ(Run(message, "", CallMode::Test), Result::Read);
    // The order is part of the check: connecting, connected, request sent, request processed,
    // success. These are self-closing notices, hence "info", and the first one names the address
    // in use.
    EXPECT_EQ(Shown(), (std::vector<std::string>{
                           "info Harvo: [lblConnect]\n[lblHostIP]: 127.0.0.1\n[lblPortNr]: " +
                               m_doc.portNumber,
                           "info Harvo: [msgConnected]",
                           "info Harvo: [msgProcessRequest]\n[msgPleaseWait]",
                           "info Harvo: [msgRequestProcessedSuccessfully]",
                           "info Harvo: [lblConSucces]",
                       }));
}

// Some stacks answer the empty probe with a bare error of their own and serve
// every real request: the test's own request, which changes nothing, decides,
// and the operator learns which kind of service answered.
TEST_F(WebServiceBaseTest, ConnectionTestLetsTheRequestDecideWhenTheProbeAnswerIsNotXml) {
    using Reply = LoopbackHttpServer::Reply;
    struct Case {
        const char* what;
        Reply probe;
        Reply request;
        Result result;
        std::vector<std::string> shown;
    };
    const std::string connect =
        "info Harvo: [lblConnect]\n[lblHostIP]: 127.0.0.1\n[lblPortNr]: " + m_doc.portNumber;
    const std::string processing = "info Harvo: [msgProcessRequest]\n[msgPleaseWait]";
    const Reply answer{.body = ServiceAnswer("<TestResponse/>")};
    // An empty or XML probe answer counts as connected; other text gives msgProbeNotRecognised,
    // but the request is sent all the same. If the request then succeeds, msgServiceFoundByRequest
    // comes before the final notice. If it fails too, as with the router page, the operator sees
    // msgInvalidIPWS in place of the 12152 text of a normal call.
    const Case cases[] = {
        {"router page",
         {.body = "<html>router login</html>"},
         {.body = "<html>router login</html>"},
         Result::Failed,
         {connect, "info Harvo: [msgProbeNotRecognised]", processing,
          "error Harvo: [msgInvalidIPWS]"}},
        {"bare 500 to the probe, then the service",
         {.status = 500, .body = "Internal error"},
         answer,
         Result::Read,
         {connect, "info Harvo: [msgProbeNotRecognised]", processing,
          "info Harvo: [msgRequestProcessedSuccessfully]", "info Harvo: [msgServiceFoundByRequest]",
          "info Harvo: [lblConSucces]"}},
        {"XML probe answer",
         {.body = "<?xml version=\"1.0\"?><wsdl/>"},
         answer,
         Result::Read,
         {connect, "info Harvo: [msgConnected]", processing,
          "info Harvo: [msgRequestProcessedSuccessfully]", "info Harvo: [lblConSucces]"}},
        {"empty probe answer",
         {},
         answer,
         Result::Read,
         {connect, "info Harvo: [msgConnected]", processing,
          "info Harvo: [msgRequestProcessedSuccessfully]", "info Harvo: [lblConSucces]"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Queued one by one and not through AnswerRequestWith, because here the probe's reply
        // varies.
        m_server.Enqueue(c.probe);
        m_server.Enqueue(c.request);
        ScriptedDialogHost host;
        host.AllowUnscriptedNotices();
        TestMessage message(m_doc, host, m_config);
        EXPECT_EQ(Run(message, "", CallMode::Test), c.result);
        std::vector<std::string> shown;
        for (const auto& call : host.calls()) {
            shown.push_back(Describe(call));
        }
        EXPECT_EQ(shown, c.shown);
    }
}

TEST_F(WebServiceBaseTest, NumbersOnTheWireDoNotFollowTheProcessLocale) {
    // Copied into a string, since a later setlocale call may overwrite the text that the returned
    // pointer refers to.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    // German groups digits with a dot, so a number formatted by the locale would read 12.029 in
    // place of 12029.
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
        GTEST_SKIP() << "German locale not installed";
    }
    // Sets the C++ global locale as well, which streams created from now on take over.
    std::locale::global(std::locale("de_DE.UTF-8"));

    AnswerRequestWith({.body = ServiceAnswer("<TestResponse/>")});
    TestMessage message(m_doc, m_host, m_config);
    const Result result = Run(message);
    // Sends the second call to a closed port, so that an error number is formatted under the
    // German locale too.
    m_doc.portNumber = std::to_string(ClosedPort());
    TestMessage refused(m_doc, m_host, m_config);
    const Result refusedResult = Run(refused);

    // Restored before the checks, because a failed ASSERT leaves the test at once and would pass
    // the German locale on to later tests. Setting the classic locale also resets the C locale to
    // "C", so the previous C locale has to be put back after it.
    std::locale::global(std::locale::classic());
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_EQ(result, Result::Read);
    const auto requests = m_server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].header("Content-Length"), std::to_string(requests[1].body.size()));
    EXPECT_EQ(requests[1].header("Host"), "127.0.0.1:" + std::to_string(m_server.port()));
    EXPECT_EQ(refusedResult, Result::NotExchanged);
    EXPECT_EQ(refused.errorText(), "12029: [msgIntErr12029]");
}

} // namespace
} // namespace harvo
