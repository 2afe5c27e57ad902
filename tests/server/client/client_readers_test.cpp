// The handheld's own messages and answer readers against harvo-server: what
// the operator's device holds after each exchange, values with markup
// characters included.
#include <gtest/gtest.h>

#include "http_client.h"
#include "messages/service_message_runner.h"
#include "shell/document/harvo_doc.h"
#include "shell/document/message_runner.h"
#include "storage/file_helpers.h"
#include "support/scripted_dialog_host.h"
#include "support/temp_device_folder.h"
#include "test_server.h"
#include "transport/answer_document.h"
#include "transport/soap_answer.h"
#include "wire/xml_escape.h"

namespace harvo::server::testing {
namespace {

// Each test gets its own device folder, server, document and runner, so what one test selects or
// changes in the database doesn't reach the next.
class ClientReaders : public ::testing::Test {
protected:
    // The members are already constructed when this runs, which is why the server's port can be
    // asked for here.
    void SetUp() override {
        EnsureDataFolders("");
        m_doc.plantCode = "DEMO";
        m_doc.pdaCode = "HH01";
        m_doc.hostIP = "127.0.0.1";
        m_doc.portNumber = std::to_string(m_server.port());
        m_doc.warPath = "zevgenericwebservice";
    }

    bool Run(MessageKind kind) {
        return m_runner.RunServiceMessage(kind, CallMode::Normal, m_doc.warPath);
    }

    // The order matters: members are constructed from top to bottom, and the runner's initializer
    // takes the document and the dialog host, so both must stand above it.
    harvo::test::TempDeviceFolder m_device;
    TestServer m_server;
    harvo::test::ScriptedDialogHost m_host;
    CHarvoDoc m_doc;
    ServiceMessageRunner m_runner{m_doc, m_host, ServiceConfig{}};
};

// The exchanges build on one another as in a picking session: settings first, then the choice of
// stockroom and area, then the list, then its first line. The test plays the operator by setting
// the two selections in between.
TEST_F(ClientReaders, FillTheDocumentFromTheServersAnswers) {
    ASSERT_TRUE(Run(MessageKind::Settings));
    ASSERT_TRUE(m_doc.settings);
    EXPECT_EQ(m_doc.mobileDeviceId, 5087);
    EXPECT_EQ(m_doc.settings->USLA, 1);
    EXPECT_EQ(m_doc.settings->Plant->PN, "Harvo Demo Plant");
    EXPECT_EQ(m_doc.settings->Stockrooms.size(), 2u);

    m_doc.selectedStockroomId = 1;
    m_doc.selectedAreaCode = "A";
    ASSERT_TRUE(Run(MessageKind::PickList));
    EXPECT_EQ(m_doc.pickList->PLNR, 5001);
    ASSERT_TRUE(Run(MessageKind::PickLineAndQuantity));
    // Both pointers are checked before they are followed, so a missing line fails the test instead
    // of crashing it.
    ASSERT_TRUE(m_doc.pickLineAnswer && m_doc.pickLineAnswer->PickLine);
    EXPECT_EQ(m_doc.pickLineAnswer->PickLine->SLUI, "A-01-01");
    EXPECT_EQ(m_doc.pickLineAnswer->StatusCode, "20");
    // The test never sets this field. It has to be filled in by the exchange, with the id of the
    // location named in the pick line.
    EXPECT_EQ(m_doc.currentLocationId, m_server.LocationId("A-01-01"));
}

TEST_F(ClientReaders, ReceiveValuesWithMarkupCharactersUnchanged) {
    ASSERT_TRUE(Run(MessageKind::Settings));
    // The location is chosen by its code and turned into the server's id, so the test doesn't rely
    // on how ids are given out.
    m_doc.currentLocationId = m_server.LocationId("B-01-03");
    ASSERT_TRUE(Run(MessageKind::CountLine));
    EXPECT_EQ(m_doc.countLine->CAN, "O'Brien & Sons");

    m_doc.currentLocationId = m_server.LocationId("A-02-01");
    ASSERT_TRUE(Run(MessageKind::StockedItems));
    // The size is asserted before the first element is read.
    ASSERT_EQ(m_doc.stockedItems->MoveItemLines.size(), 1u);
    EXPECT_EQ(m_doc.stockedItems->MoveItemLines[0].PCD, "Pump <spare>");

    m_doc.currentLocationId = m_server.LocationId("A-01-04");
    ASSERT_TRUE(Run(MessageKind::StockedItems));
    EXPECT_EQ(m_doc.stockedItems->MoveItemLines[0].PCD, "Gloves \"Grip & Go\"");
}

// Texts that hold what looks like a reference are texts too: each of the
// handheld's decodings is undone on the way, so none of them is read as one.
TEST_F(ClientReaders, ReceiveTextsHoldingLiteralEntitiesUnchanged) {
    // One decoding too many would show in these names: "A &amp; B" would arrive as "A & B", and
    // "x&amp;amp;y" as "x&amp;y". None holds a single quote, which would end the SQL text built
    // below.
    const std::string names[] = {"A &amp; B",   "&lt;tag&gt;",  "&#38; &#x26;",
                                 "x&amp;amp;y", "&quot;&apos;", "A & B &amp;"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        m_server.Execute("UPDATE plants SET name = '" + name + "'");
        // Settings are fetched anew for each name, since the plant's name reaches the document
        // with that answer.
        ASSERT_TRUE(Run(MessageKind::Settings));
        EXPECT_EQ(m_doc.settings->Plant->PN, name);
    }
}

TEST_F(ClientReaders, ShowTheServersRefusalAndReportFailure) {
    ASSERT_TRUE(Run(MessageKind::Settings));
    m_doc.selectedStockroomId = 1;
    m_doc.sourceLocationCode = "NO-SUCH";
    // Announced before the run, because the box appears while the message is being handled.
    m_host.ExpectMessageBox();
    EXPECT_FALSE(Run(MessageKind::StockroomLocation));
    const auto boxes = m_host.CallsOf(harvo::test::ScriptedDialogHost::Kind::MessageBox);
    // Exactly one box, and asserted because the failure text below reads boxes[0].
    ASSERT_EQ(boxes.size(), 1u);
    // The answer carried the refusal code, which the client shows translated.
    EXPECT_NE(m_device.readFile("\\Harvo_XML\\Log\\StockroomLocationResponse.xml").find("HRVO030"),
              std::string::npos)
        << boxes[0].caption << "|" << boxes[0].text << "|"
        << m_device.readFile("\\Harvo_XML\\Log\\StockroomLocationResponse.xml");
}

// The answer document as the handheld has always cut it out of harvo-server's
// answers: a fixed 74 characters after "<returnValue>", then the text decoding.
std::string FixedCutPayload(const std::string& answer) {
    // The 74 characters are counted from the start of the opening tag, so they take in its 13
    // characters and 61 more. Both tags must be present in the answer.
    const std::size_t start = answer.find("<returnValue>");
    const std::size_t end = answer.find("</returnValue>");
    // The cut ends after the 14 characters of the closing tag, and the opening tag is put back in
    // front. With the tags at 100 and 500 it takes 340 characters from 174, up to 514.
    return UnescapeXmlText("<returnValue>" + answer.substr(start + 74, end + 14 - start - 74));
}

TEST(ClientReadersPayload, HarvoServersAnswersGiveTheSamePayloadAsTheFixedCutDid) {
    TestServer server;
    HttpClient client(server.port());
    const Device me;
    // Header and body of each request, sent directly without the document or the runner. The
    // locations are those whose texts hold markup characters in the tests above, so the decoding
    // is compared too and not just the cut.
    const std::vector<std::pair<std::string, std::string>> requests = {
        {ServiceHeader("HARVOSETTINGS", me), SettingsBody("DEMO", "HH01")},
        {ServiceHeader("HARVOCOUNTLINE", me), CountLineBody(me.id, server.LocationId("B-01-03"))},
        {ServiceHeader("HARVOSTOCKEDITEMS", me),
         StockedItemsBody(me.id, server.LocationId("A-02-01"))},
        {ServiceHeader("HARVOSTOCKEDITEMS", me),
         StockedItemsBody(me.id, server.LocationId("A-01-04"))},
        {ServiceHeader("HARVOPICKLIST", me), PickListBody(me.id, 1, "A")},
    };
    for (const auto& [header, body] : requests) {
        const HttpAnswer http = client.Post(Envelope(header, body));
        SoapAnswer answer = SoapAnswer::Read(http.body);
        // Only a result has a payload to compare. For another kind of answer the test stops here
        // and prints the reader's reason.
        ASSERT_EQ(answer.kind(), SoapAnswer::Kind::Result) << answer.reason();
        // Both sides start from the same response body, so a difference can only come from how the
        // payload is taken out of it.
        EXPECT_EQ(AnswerDocument::Payload(answer.returnValue()), FixedCutPayload(http.body));
    }
}

} // namespace
} // namespace harvo::server::testing
