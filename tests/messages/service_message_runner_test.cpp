// Each message sent by kind through the dispatcher to a loopback server that
// plays the service's answers: what reaches the server, what the device logs
// and what the document holds after a success and after a failure.

#include "messages/service_message_runner.h"

#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "messages/count_line_web_service.h"
#include "messages/move_stock_web_service.h"
#include "messages/pick_line_and_quantity_web_service.h"
#include "messages/pick_list_web_service.h"
#include "messages/settings_web_service.h"
#include "messages/stock_correction_web_service.h"
#include "messages/stock_count_web_service.h"
#include "messages/stocked_items_web_service.h"
#include "messages/stockroom_location_web_service.h"
#include "messages/unique_stock_item_web_service.h"
#include "shell/document/harvo_doc.h"
#include "shell/document/message_runner.h"
#include "storage/conversions.h"
#include "storage/file_helpers.h"
#include "storage/translation_table.h"
#include "support/loopback_http_server.h"
#include "support/scripted_dialog_host.h"
#include "support/temp_device_folder.h"
#include "wire/service_constants.h"
#include "wire/xml_escape.h"

namespace harvo {
namespace {

using test::LoopbackHttpServer;
using test::ScriptedDialogHost;

// A SOAP answer of the service carrying `answerDocument` in returnValue.
std::string SoapAnswer(std::string_view answerDocument) {
    // The declaration leads the inner document. The expected response log has none, so it must be
    // gone by the time the answer is logged.
    std::string document(wire::kAnswerDeclaration);
    document.append(answerDocument);
    // The answer travels as text inside the envelope: once escaped, its tags become the character
    // data of returnValue. Left as they are, they would be child elements there.
    return R"(<?xml version="1.0" encoding="UTF-8"?>)"
           R"(<env:Envelope xmlns:env="http://schemas.xmlsoap.org/soap/envelope/"><env:Body>)"
           R"(<ns0:processRequestResponse xmlns:ns0="urn:ZEV"><returnValue>)" +
           EscapeXmlMarkup(document) +
           "</returnValue></ns0:processRequestResponse></env:Body></env:Envelope>";
}

// Builds the refusal form of an answer. The root must be that of the message under test, since
// another root counts as unreadable. The message text goes into the markup as it stands, so it
// must not contain reserved characters.
std::string ServerError(std::string_view answerRoot, std::string_view message) {
    return SoapAnswer("<" + std::string(answerRoot) +
                      R"(><Code xmlns="">Error</Code><Message xmlns="">)" + std::string(message) +
                      "</Message></" + std::string(answerRoot) + ">");
}

// Limits a stalled exchange to 5 seconds for connecting and for the request. The other settings
// keep their defaults, so the base the runner uses by default has to match the one in KindCases.
ServiceConfig ShortConfig() {
    ServiceConfig config;
    config.connectTimeout = std::chrono::milliseconds(5000);
    config.requestTimeout = std::chrono::milliseconds(5000);
    return config;
}

// Puts a blank after each number, the last included, so 900, 3 and 10 give "900 3 10 ". That is
// why some afterSuccess texts end in a blank, while those that go on with a word do not.
std::string Numbers(std::initializer_list<std::int64_t> values) {
    std::string text;
    for (const std::int64_t value : values) {
        text.append(FormatInteger(value)).append(" ");
    }
    return text;
}

// One message kind with what a round trip needs. The tests run setup, send, and then compare the
// text from observe: with afterSuccess after a good answer, with its own earlier text after a
// failed one.
struct KindCase {
    MessageKind kind;
    const MessageDefinition& definition;
    std::function<void(CHarvoDoc&)> setup;
    std::function<std::string(const CHarvoDoc&)> buildBody;
    std::string answerDocument; // without the declaration
    // The document fields the message may write, as one text.
    std::function<std::string(const CHarvoDoc&)> observe;
    std::string afterSuccess;
};

// Gives the later rows known values although the document is shared. A setup that needs a quantity
// has to enter it after this call, which resets it.
void Locate(CHarvoDoc& doc) {
    doc.mobileDeviceId = 5087;
    doc.currentLocationId = 25563;
    doc.targetLocationId = 25570;
    doc.stockReservationPerGradeId = 77;
    // Clears what an earlier kind left: the stock count enters 12, and the stock correction after
    // it expects -1.
    doc.enteredQuantity = -1;
}

// For messages whose answer must leave these four values alone. afterSuccess then repeats what
// setup put in; for the stock count that is 25563, 25570, 77 and 12.
std::string NoChange(const CHarvoDoc& doc) {
    return Numbers({doc.currentLocationId, doc.targetLocationId, doc.stockReservationPerGradeId,
                    doc.enteredQuantity});
}

// The order of the rows matters, because a test carries one document through them. The
// StockroomLocation row expects a target of -1, and the setups that write 25570 come after it.
std::vector<KindCase> KindCases() {
    // The lambdas copy this view, since they are called after the function has returned; the
    // characters are a literal and stay valid.
    constexpr std::string_view base = "http://harvo.org";
    return {
        {MessageKind::Settings, SettingsWebService::kDefinition,
         [](CHarvoDoc& d) {
             d.plantCode = "P1";
             d.pdaCode = "D7";
         },
         [=](const CHarvoDoc& d) { return BuildSettingsRequest(d, base); },
         R"(<HarvoSettingsResponse><Settings MDID="5087" SRID="3"/><Plant PID="1" PN="Gent"/>)"
         R"(<Stockrooms><S SRIDS="3" PDD="Main"/></Stockrooms><StockRoomAreas/>)"
         R"(</HarvoSettingsResponse>)",
         [](const CHarvoDoc& d) {
             // The device number comes from the answer's MDID and is observed apart from the
             // settings record. That record is tested before its members are read, because the
             // failure tests call this before one has been stored.
             return Numbers({d.mobileDeviceId}) +
                    (d.settings ? Numbers({d.settings->SRID}) + d.settings->Plant->PN : "none");
         },
         "5087 3 Gent"},
        {MessageKind::PickList, PickListWebService::kDefinition,
         [](CHarvoDoc& d) {
             d.mobileDeviceId = 5087;
             d.selectedStockroomId = 3;
             d.selectedAreaCode = "A1";
         },
         [=](const CHarvoDoc& d) { return BuildPickListRequest(d, base); },
         R"(<HarvoPickListResponse><PickList PLID="900" PLNR="31" QL="3" QLM="10" QP="1" )"
         R"(QPM="2"/></HarvoPickListResponse>)",
         [](const CHarvoDoc& d) {
             return d.pickList ? Numbers({d.pickList->PLID, d.pickList->QL, d.pickList->QLM})
                               : "none";
         },
         "900 3 10 "},
        {MessageKind::PickLineAndQuantity, PickLineAndQuantityWebService::kDefinition,
         [](CHarvoDoc& d) {
             d.mobileDeviceId = 5087;
             d.pickList = std::make_unique<PickList>();
             d.pickList->PLID = 900;
         },
         [=](const CHarvoDoc& d) { return BuildPickLineAndQuantityRequest(d, base); },
         "<HarvoPickLineAndQuantityResponse><PickList_ID>900</PickList_ID><PickLine>"
         "<PLID>900</PLID><PS>24</PS><SLID>25563</SLID><SLUI>L-01-02</SLUI><PC>P1</PC>"
         "<QTP>5</QTP></PickLine><StatusCode>20</StatusCode></HarvoPickLineAndQuantityResponse>",
         [](const CHarvoDoc& d) {
             // The current location has to follow the line in the answer. No setup up to this row
             // writes it, so the 25563 comes from SLID.
             return Numbers({d.currentLocationId}) +
                    (d.pickLineAnswer
                         ? Numbers({d.pickLineAnswer->PickLine->PS}) + d.pickLineAnswer->StatusCode
                         : "none");
         },
         "25563 24 20"},
        {MessageKind::StockroomLocation, StockroomLocationWebService::kDefinition,
         [](CHarvoDoc& d) {
             d.mobileDeviceId = 5087;
             d.selectedStockroomId = 3;
             d.sourceLocationCode = "L-01-02";
         },
         [=](const CHarvoDoc& d) { return BuildStockroomLocationRequest(d, base); },
         "<HarvoStockroomLocationResponse><StockroomLocation><SLID>25563</SLID>"
         "</StockroomLocation></HarvoStockroomLocationResponse>",
         [](const CHarvoDoc& d) {
             // The answer's SLID belongs to the source here, because scanTargetLocation is not
             // set. The -1 in the expected text shows that the target was left alone.
             return Numbers({d.currentLocationId, d.targetLocationId}) +
                    (d.stockroomLocation ? "record" : "none");
         },
         "25563 -1 record"},
        {MessageKind::CountLine, CountLineWebService::kDefinition,
         [](CHarvoDoc& d) {
             d.mobileDeviceId = 5087;
             d.currentLocationId = 25563;
         },
         [=](const CHarvoDoc& d) { return BuildCountLineRequest(d, base); },
         "<HarvoCountLineResponse><CountLine><SRG>77</SRG><PC>P1</PC><QUN>0</QUN><QUM>0</QUM>"
         "<QNU>12</QNU><QTE>12</QTE></CountLine></HarvoCountLineResponse>",
         [](const CHarvoDoc& d) {
             // The answer's SRG becomes the current reservation as well: no setup up to this row
             // writes the 77. The 12 is the QTE of the stored count line.
             return Numbers({d.stockReservationPerGradeId}) +
                    (d.countLine ? Numbers({d.countLine->QTE}) : "none");
         },
         "77 12 "},
        {MessageKind::StockCount, StockCountWebService::kDefinition,
         [](CHarvoDoc& d) {
             Locate(d);
             d.countLine = std::make_unique<CountLine>();
             d.countLine->SRG = 77;
             d.enteredQuantity = 12;
         },
         [=](const CHarvoDoc& d) { return BuildStockCountRequest(d, base); },
         "<HarvoStockCountResponse/>", NoChange, "25563 25570 77 12 "},
        {MessageKind::StockCorrection, StockCorrectionWebService::kDefinition,
         [](CHarvoDoc& d) {
             Locate(d);
             d.acceptedUniqueItems = std::make_unique<UniqueItemList>();
             d.acceptedUniqueItems->UniqueItemLines = {{9001, 1}, {9002, 2}};
         },
         [=](const CHarvoDoc& d) { return BuildStockCorrectionRequest(d, base); },
         "<HarvoStockCorrectionResponse/>", NoChange, "25563 25570 77 -1 "},
        {MessageKind::StockedItems, StockedItemsWebService::kDefinition, Locate,
         [=](const CHarvoDoc& d) { return BuildStockedItemsRequest(d, base); },
         R"(<HarvoStockedItemsResponse><MoveItemLines><M SRG="77" PC="P1" QUN="0" QUM="0" )"
         R"(QNU="5"/><M SRG="78" PC="P2" QUN="1" QUM="0" QNU="0"/></MoveItemLines>)"
         R"(</HarvoStockedItemsResponse>)",
         [](const CHarvoDoc& d) {
             return d.stockedItems
                        ? Numbers({static_cast<std::int64_t>(d.stockedItems->MoveItemLines.size()),
                                   d.stockedItems->MoveItemLines[0].QNU})
                        : "none";
         },
         "2 5 "},
        {MessageKind::MoveStock, MoveStockWebService::kDefinition,
         [](CHarvoDoc& d) {
             Locate(d);
             d.enteredQuantity = 5;
         },
         [=](const CHarvoDoc& d) { return BuildMoveStockRequest(d, base); },
         "<HarvoMoveStockResponse/>", NoChange, "25563 25570 77 5 "},
    };
}

// Each test gets its own server, document and runner, but the loops inside a test reuse them. The
// runner works on the fixture's document, so values a test sets between calls reach it without
// building a new one.
class ServiceMessageRunnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureDataFolders("");
        m_doc.hostIP = m_server.host();
        m_doc.portNumber = std::to_string(m_server.port());
        m_doc.warPath = "harvo";
    }

    // The empty probe is answered first, then the request.
    void AnswerRequest(std::string answer) {
        // A message makes two requests. With one reply queued, the probe would use it up and the
        // message itself would find no answer.
        m_server.Enqueue({});
        m_server.Enqueue({.body = std::move(answer)});
    }

    test::TempDeviceFolder m_device;
    LoopbackHttpServer m_server;
    ScriptedDialogHost m_host;
    CHarvoDoc m_doc;
    // Declared last, so that the document and the dialog host it is given exist before it and are
    // destroyed after it.
    ServiceMessageRunner m_runner{m_doc, m_host, ShortConfig()};
};

TEST_F(ServiceMessageRunnerTest, EachKindSendsItsMessageLogsBothDocumentsAndReadsTheAnswer) {
    for (const KindCase& c : KindCases()) {
        SCOPED_TRACE(c.definition.function->functionCode);
        c.setup(m_doc);
        // Built before the call, because a good answer may overwrite fields that bodies are made
        // from, such as currentLocationId.
        const std::string body = c.buildBody(m_doc);
        // The server keeps its requests across the loop, so the check below is for two more than
        // before: the probe and the message.
        const std::size_t before = m_server.Requests().size();
        AnswerRequest(SoapAnswer(c.answerDocument));

        EXPECT_TRUE(m_runner.RunServiceMessage(c.kind, CallMode::Normal, m_doc.warPath));

        const auto requests = m_server.Requests();
        ASSERT_EQ(requests.size(), before + 2);
        const auto& request = requests.back();
        EXPECT_EQ(request.target, "/harvo/ZEVGenericWebService?WSDL");
        // The body is text within the envelope and is therefore searched for in escaped form. The
        // request log further down holds the same body unescaped.
        EXPECT_NE(request.body.find(EscapeXmlText(body)), std::string::npos);
        EXPECT_NE(request.body.find(EscapeXmlText("<function xmlns=\"\">" +
                                                  std::string(c.definition.function->functionCode) +
                                                  "</function>")),
                  std::string::npos);
        EXPECT_EQ(m_device.readFile(c.definition.requestLog), body);
        EXPECT_EQ(m_device.readFile(c.definition.responseLog),
                  "<returnValue>" + c.answerDocument + "</returnValue>");
        EXPECT_EQ(c.observe(m_doc), c.afterSuccess);
    }
    EXPECT_EQ(m_host.busyDepth(), 0);
    EXPECT_TRUE(m_host.calls().empty());
}

TEST_F(ServiceMessageRunnerTest, FailedExchangeIsShownWhileBusyAndLeavesTheDocumentAsItWas) {
    for (const KindCase& c : KindCases()) {
        SCOPED_TRACE(c.definition.function->functionCode);
        c.setup(m_doc);
        // Taken after setup and before the call, so it includes whatever earlier rows left in the
        // document, and no fixed text is needed.
        const std::string before = c.observe(m_doc);
        AnswerRequest(ServerError(c.definition.function->answerRoot, "Location blocked"));
        m_host.ExpectMessageBox();

        EXPECT_FALSE(m_runner.RunServiceMessage(c.kind, CallMode::Normal, m_doc.warPath));

        ASSERT_FALSE(m_host.calls().empty());
        EXPECT_EQ(m_host.calls().back().text, "Location blocked");
        // Holds the busy state at the moment the box was shown, so the runner must leave that
        // state after the message box and not before it.
        EXPECT_TRUE(m_host.calls().back().busy);
        EXPECT_EQ(c.observe(m_doc), before);
    }
    EXPECT_EQ(m_host.busyDepth(), 0);
}

TEST_F(ServiceMessageRunnerTest, AnUnreadableAnswerIsShownAndLeavesTheDocumentAsItWas) {
    for (const KindCase& c : KindCases()) {
        SCOPED_TRACE(c.definition.function->functionCode);
        c.setup(m_doc);
        const std::string before = c.observe(m_doc);
        // Well-formed, but not the message's answer: nothing of it is read.
        AnswerRequest(SoapAnswer("<Other><Code>0</Code></Other>"));
        m_host.ExpectMessageBox();

        EXPECT_FALSE(m_runner.RunServiceMessage(c.kind, CallMode::Normal, m_doc.warPath));

        ASSERT_FALSE(m_host.calls().empty());
        // The caption is compared and not the text, because this box has no message from the
        // service to match.
        EXPECT_EQ(m_host.calls().back().caption, "Harvo");
        EXPECT_EQ(c.observe(m_doc), before);
    }
}

// A confirmation sent again finds its line done and takes no stock twice, so
// a lost answer to it gets the advice that a move and a count get; the
// request that only asks for a line changes nothing and gets none.
TEST_F(ServiceMessageRunnerTest, ALostAnswerToAPickConfirmationSaysSendingItAgainIsSafe) {
    // Added once, before the loop, so both rounds could show the sentence and its absence from the
    // line request is the runner's decision.
    m_doc.language.append({"msgAnswerLostSendAgain", "Sending it again is safe."});
    for (const bool confirming : {true, false}) {
        SCOPED_TRACE(confirming ? "confirmation" : "line request");
        m_doc.mobileDeviceId = 5087;
        m_doc.pickList = std::make_unique<PickList>();
        m_doc.pickLineAnswer = std::make_unique<PickLineAnswer>();
        m_doc.pickLineAnswer->PickLine = std::make_unique<PickLine>();
        m_doc.confirmPickLine = confirming;
        m_server.Enqueue({});
        // The probe is answered and the request's connection is then reset, so the sender cannot
        // tell whether the service acted on it.
        m_server.Enqueue({.behaviour = LoopbackHttpServer::Behaviour::Reset});
        m_host.ExpectMessageBox();

        EXPECT_FALSE(m_runner.RunServiceMessage(MessageKind::PickLineAndQuantity, CallMode::Normal,
                                                "harvo"));

        ASSERT_FALSE(m_host.calls().empty());
        const std::string& shown = m_host.calls().back().text;
        // One check serves both rounds: the sentence must be present when confirming is true and
        // absent when it is false.
        EXPECT_EQ(shown.find("Sending it again is safe.") != std::string::npos, confirming)
            << shown;
    }
}

// The flows tell "no count line left" from a failure by the service's code
// of the latest call; a network failure and an answer leave none.
TEST_F(ServiceMessageRunnerTest, TheLatestRefusalCodeIsKeptForTheFlows) {
    Locate(m_doc);
    struct Case {
        // Queues the replies for one call and announces its message box, if there is one. It runs
        // right before that call, so the replies of two cases do not mix.
        std::function<void()> serve;
        std::string code;
    };
    const Case cases[] = {
        {[&] {
             AnswerRequest(
                 SoapAnswer(R"(<HarvoCountLineResponse><Code xmlns="">HRVO028</Code>)"
                            R"(<Message xmlns="">none</Message></HarvoCountLineResponse>)"));
             m_host.ExpectMessageBox();
         },
         "HRVO028"},
        {[&] {
             // Follows the refusal directly, so an empty code here shows that HRVO028 was cleared
             // and not kept from the call before.
             m_server.Enqueue({});
             m_server.Enqueue({.behaviour = LoopbackHttpServer::Behaviour::Reset});
             m_host.ExpectMessageBox();
         },
         ""},
        {[&] {
             AnswerRequest(SoapAnswer("<HarvoCountLineResponse><CountLine><SRG>77</SRG>"
                                      "<PC>P1</PC><QUN>0</QUN><QUM>0</QUM><QNU>4</QNU>"
                                      "<QTE>4</QTE></CountLine></HarvoCountLineResponse>"));
         },
         ""},
    };
    m_doc.hrvo028Seen = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        c.serve();
        m_runner.RunServiceMessage(MessageKind::CountLine, CallMode::Normal, "harvo");
        EXPECT_EQ(m_doc.lastRefusalCode, c.code);
    }
}

TEST_F(ServiceMessageRunnerTest, KindsWithoutAMessageSendNothingAndSucceed) {
    // Numbers with no message behind them. The runner must return true for them, so a caller goes
    // on as after a success.
    for (const int kind : {6, 0, -1, 11, 4711}) {
        SCOPED_TRACE(kind);
        EXPECT_TRUE(m_runner.RunServiceMessage(static_cast<MessageKind>(kind), CallMode::Normal,
                                               m_doc.warPath));
    }
    // Counts connections and not requests, so even the probe must not be attempted.
    EXPECT_EQ(m_server.Connections(), 0);
    EXPECT_TRUE(m_host.calls().empty());
}

TEST_F(ServiceMessageRunnerTest, ConnectionTestSendsTheCodesUnderTestToThePathUnderTest) {
    m_doc.plantCode = "P1";
    m_doc.pdaCode = "D7";
    m_doc.editPlantCode = "P2";
    m_doc.editPdaCode = "D8";
    m_doc.editHostIP = m_doc.hostIP;
    m_doc.editPortNumber = m_doc.portNumber;
    // With the saved host emptied, a successful call shows that the runner took the edited host,
    // which is the one that holds the server's address.
    m_doc.hostIP = "";
    m_doc.useEditedSettings = true;
    AnswerRequest(SoapAnswer(R"(<HarvoSettingsResponse><Settings MDID="6000"/><Plant PID="1"/>)"
                             R"(<Stockrooms/><StockRoomAreas/></HarvoSettingsResponse>)"));
    m_host.AllowUnscriptedNotices(); // the connection test reports its progress

    // The path is handed in while m_doc.warPath is still "harvo", so the target checked below
    // shows that the argument decides.
    EXPECT_TRUE(m_runner.RunServiceMessage(MessageKind::Settings, CallMode::Test, "testpath"));

    const auto requests = m_server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests.back().target, "/testpath/ZEVGenericWebService?WSDL");
    // The customer element belongs to the header and PDACode to the body, so the two checks
    // together show that both texts follow useEditedSettings.
    EXPECT_NE(requests.back().body.find(EscapeXmlText(R"(<customer xmlns="">P2</customer>)")),
              std::string::npos);
    EXPECT_NE(requests.back().body.find(EscapeXmlText(R"(<PDACode xmlns="">D8</PDACode>)")),
              std::string::npos);
    EXPECT_EQ(m_doc.mobileDeviceId, 6000);
}

// Calls the message class directly, whose result is "OK" or the text shown to the operator. Both
// look-ups work on one document, and the final size of 1 shows that the refused one added nothing.
TEST_F(ServiceMessageRunnerTest, UniqueItemLookUpAnswersOkOrTheErrorShown) {
    Locate(m_doc);
    {
        AnswerRequest(
            SoapAnswer("<HarvoUniqueStockItemResponse><UniqueItemLine><UID>9001</UID>"
                       "<UCD>4711</UCD></UniqueItemLine></HarvoUniqueStockItemResponse>"));
        UniqueStockItemWebService message(m_doc, m_host, ShortConfig());
        // The ampersand brings escaping into play, so the log must match a body built for the same
        // code.
        EXPECT_EQ(message.CallForItem(m_doc.warPath, CallMode::Normal, "A&4711"), "OK");
        EXPECT_EQ(m_device.readFile(UniqueStockItemWebService::kDefinition.requestLog),
                  BuildUniqueStockItemRequest(m_doc, "A&4711", "http://harvo.org"));
    }
    {
        AnswerRequest(ServerError("HarvoUniqueStockItemResponse", "Item unknown"));
        m_host.ExpectMessageBox();
        UniqueStockItemWebService message(m_doc, m_host, ShortConfig());
        EXPECT_EQ(message.CallForItem(m_doc.warPath, CallMode::Normal, "4712"), "Item unknown");
    }
    ASSERT_TRUE(m_doc.acceptedUniqueItems);
    ASSERT_EQ(m_doc.acceptedUniqueItems->UniqueItemLines.size(), 1u);
    EXPECT_EQ(m_doc.acceptedUniqueItems->UniqueItemLines[0].UID, 9001);
}

// The scan unique items screen lowers a count only for an item the service
// refused; a look-up that got no answer of the service about the item must
// not read as a refusal.
TEST_F(ServiceMessageRunnerTest, UniqueItemLookUpTellsTheServicesRefusalFromNoAnswer) {
    Locate(m_doc);
    struct Case {
        const char* what;
        std::string answer; // empty: nothing listens
        UniqueItemVerdict verdict;
    };
    // The third answer has the same form as a refusal, with a Code and a Message, yet counts as
    // Failed because it concerns the device and not the item.
    const Case cases[] = {
        {"accepted",
         SoapAnswer("<HarvoUniqueStockItemResponse><UniqueItemLine><UID>9001</UID>"
                    "<UCD>4711</UCD></UniqueItemLine></HarvoUniqueStockItemResponse>"),
         UniqueItemVerdict::Accepted},
        {"refused by the service", ServerError("HarvoUniqueStockItemResponse", "Item unknown"),
         UniqueItemVerdict::Refused},
        {"a device the service does not know",
         SoapAnswer(std::string(R"(<HarvoUniqueStockItemResponse><Code xmlns="">1</Code>)") +
                    R"(<Message xmlns="">)" + std::string(wire::kInvalidUserMessage) +
                    "</Message></HarvoUniqueStockItemResponse>"),
         UniqueItemVerdict::Failed},
        {"not an answer of the service", "<html>busy</html>", UniqueItemVerdict::Failed},
        {"no server", "", UniqueItemVerdict::Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set anew in each round, because the case without a server changes it and a row placed
        // after that one would otherwise call port 1.
        m_doc.portNumber = std::to_string(m_server.port());
        if (c.answer.empty()) {
            // Port 1 on loopback: nothing listens there.
            m_doc.portNumber = "1";
        } else {
            AnswerRequest(c.answer);
        }
        // Refused and Failed both show a message box, so the verdict is what tells them apart for
        // the caller.
        if (c.verdict != UniqueItemVerdict::Accepted) {
            m_host.ExpectMessageBox();
        }
        EXPECT_EQ(m_runner.CallForItem(m_doc.warPath, "4711"), c.verdict);
    }
    ASSERT_TRUE(m_doc.acceptedUniqueItems);
    // The first case adds its item, and the four that follow must leave the list at that one line.
    EXPECT_EQ(m_doc.acceptedUniqueItems->UniqueItemLines.size(), 1u);
}

} // namespace
} // namespace harvo
