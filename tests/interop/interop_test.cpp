// The handheld against servers of other SOAP stacks, and the clients of other
// stacks against harvo-server, all on loopback: node-soap, gSOAP, SOAP::Lite,
// PHP and spyne serve, zeep, suds and all of those but spyne call. Each stack's program (in
// stacks/) is a client generated from harvo-server's WSDL and a server that
// answers every call with what harvo-server answers it, fetched with that
// stack's own client; so a server shape the handheld cannot read, or a client
// that garbles a document, fails here.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "client_requests.h"
#include "http_client.h"
#include "messages/service_message_runner.h"
#include "shell/document/harvo_doc.h"
#include "shell/document/message_runner.h"
#include "stack_process.h"
#include "storage/file_helpers.h"
#include "support/scripted_dialog_host.h"
#include "support/temp_device_folder.h"
#include "test_server.h"
#include "transport/soap_answer.h"

namespace harvo::interop {
namespace {

namespace fs = std::filesystem;
using server::testing::Device;
using server::testing::TestServer;

struct Stack {
    const char* name;
    // The command that runs the stack's program; the mode and its arguments
    // follow.
    std::vector<std::string> program;
    // Whether the program takes the WSDL's address or the service's.
    bool wantsWsdl;
    bool serves;
    bool calls = true;
};

void PrintTo(const Stack& stack, std::ostream* out) {
    *out << stack.name;
}

std::vector<Stack> Stacks() {
    const std::string dir = HARVO_INTEROP_STACKS;
    return {
        {"zeep", {HARVO_PYTHON3, dir + "/zeep_client.py"}, true, false},
        {"node-soap", {HARVO_NODE, HARVO_NODE_DIR "/node_soap.js"}, true, true},
        {"gSOAP", {HARVO_GSOAP_STACK}, false, true},
        {"SOAP::Lite", {HARVO_PERL, dir + "/soap_lite.pl"}, true, true},
        {"PHP", {HARVO_PHP, dir + "/php_soap.php"}, true, true},
        {"suds", {HARVO_PYTHON3, dir + "/suds_client.py"}, true, false},
        // spyne serves; its answers come from harvo-server through suds.
        {"spyne", {HARVO_PYTHON3, dir + "/spyne_server.py"}, true, true, false},
    };
}

std::string ServiceUrl(std::uint16_t port) {
    return "http://127.0.0.1:" + std::to_string(port) +
           "/zevgenericwebservice/ZEVGenericWebService";
}

std::vector<std::string> Command(const Stack& stack, std::string_view mode, std::uint16_t port) {
    std::vector<std::string> command = stack.program;
    command.emplace_back(mode);
    command.push_back(ServiceUrl(port) + (stack.wantsWsdl ? "?WSDL" : ""));
    return command;
}

class Interop : public ::testing::TestWithParam<Stack> {
protected:
    void SetUp() override {
        EnsureDataFolders("");
        m_doc.plantCode = "DEMO";
        m_doc.pdaCode = "HH01";
        m_doc.hostIP = "127.0.0.1";
        m_doc.warPath = "zevgenericwebservice";
    }

    std::string Write(const std::string& name, const std::string& text) {
        const fs::path path = m_device.hostPath("\\" + name);
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }

    // The returnValue harvo-server gives the handheld for this request.
    std::string DirectAnswer(const std::string& header, const std::string& body) {
        server::testing::HttpClient client(m_server.port());
        const auto http = client.Post(server::testing::Envelope(header, body));
        SoapAnswer answer = SoapAnswer::Read(http.body);
        EXPECT_EQ(answer.kind(), SoapAnswer::Kind::Result) << answer.reason();
        return answer.returnValue();
    }

    bool Run(MessageKind kind) {
        return m_runner.RunServiceMessage(kind, CallMode::Normal, m_doc.warPath);
    }

    harvo::test::TempDeviceFolder m_device;
    TestServer m_server;
    harvo::test::ScriptedDialogHost m_host;
    CHarvoDoc m_doc;
    ServiceMessageRunner m_runner{m_doc, m_host, ServiceConfig{}};
};

TEST_P(Interop, TheStacksClientGetsExactlyTheAnswerDocumentHarvoServerGivesTheHandheld) {
    const Stack& stack = GetParam();
    if (!stack.calls) {
        GTEST_SKIP() << stack.name << " has no client";
    }
    struct Call {
        std::string header;
        std::string body;
        std::string holds;
    };
    const Device device;
    const std::vector<Call> calls = {
        {server::testing::ServiceHeader("HARVOSETTINGS", device),
         server::testing::SettingsBody("DEMO", "HH01"), "PN=\"Harvo Demo Plant\""},
        // A value with every markup character travels escaped for each of
        // the handheld's decodings.
        {server::testing::ServiceHeader("HARVOCOUNTLINE", device),
         server::testing::CountLineBody(device.id, m_server.LocationId("B-01-03")),
         "O&amp;amp;apos;Brien &amp;amp;amp;amp; Sons"},
        // An unknown location: the refusal is an answer like any other.
        {server::testing::ServiceHeader("HARVOSTOCKROOMLOCATION", device),
         server::testing::LocationBody(device.id, 1, "-1", "NO-SUCH", -1), "HRVO030"},
    };
    for (const Call& call : calls) {
        SCOPED_TRACE(call.holds);
        std::vector<std::string> command = Command(stack, "client", m_server.port());
        command.push_back(Write("header.xml", call.header));
        command.push_back(Write("body.xml", call.body));
        StackProcess client(command);
        std::string value;
        ASSERT_EQ(client.RunToEnd(value), 0);
        EXPECT_EQ(value, DirectAnswer(call.header, call.body));
        EXPECT_NE(value.find(call.holds), std::string::npos) << value;
    }
}

TEST_P(Interop, TheHandheldWorksAgainstTheStacksServer) {
    const Stack& stack = GetParam();
    if (!stack.serves) {
        GTEST_SKIP() << stack.name << " has no server";
    }
    StackProcess server(Command(stack, "server", m_server.port()));
    const std::uint16_t port = server.ReadPort();
    ASSERT_NE(port, 0);
    m_doc.portNumber = std::to_string(port);

    // The settings screen's connection test passes, whatever the stack
    // answers to the empty probe.
    m_doc.useEditedSettings = true;
    m_doc.editHostIP = m_doc.hostIP;
    m_doc.editPortNumber = m_doc.portNumber;
    m_doc.editPlantCode = m_doc.plantCode;
    m_doc.editPdaCode = m_doc.pdaCode;
    m_host.AllowUnscriptedNotices();
    ASSERT_TRUE(m_runner.RunServiceMessage(MessageKind::Settings, CallMode::Test, m_doc.warPath));
    EXPECT_TRUE(m_host.CallsOf(harvo::test::ScriptedDialogHost::Kind::MessageBox).empty());
    m_doc.useEditedSettings = false;

    ASSERT_TRUE(Run(MessageKind::Settings));
    ASSERT_TRUE(m_doc.settings && m_doc.settings->Plant);
    EXPECT_EQ(m_doc.mobileDeviceId, 5087);
    EXPECT_EQ(m_doc.settings->Plant->PN, "Harvo Demo Plant");
    EXPECT_EQ(m_doc.settings->Stockrooms.size(), 2u);

    m_doc.selectedStockroomId = 1;
    m_doc.selectedAreaCode = "A";
    ASSERT_TRUE(Run(MessageKind::PickList));
    EXPECT_EQ(m_doc.pickList->PLNR, 5001);
    ASSERT_TRUE(Run(MessageKind::PickLineAndQuantity));
    ASSERT_TRUE(m_doc.pickLineAnswer && m_doc.pickLineAnswer->PickLine);
    EXPECT_EQ(m_doc.pickLineAnswer->PickLine->SLUI, "A-01-01");

    m_doc.currentLocationId = m_server.LocationId("B-01-03");
    ASSERT_TRUE(Run(MessageKind::CountLine));
    EXPECT_EQ(m_doc.countLine->CAN, "O'Brien & Sons");
    m_doc.currentLocationId = m_server.LocationId("A-01-04");
    ASSERT_TRUE(Run(MessageKind::StockedItems));
    ASSERT_FALSE(m_doc.stockedItems->MoveItemLines.empty());
    EXPECT_EQ(m_doc.stockedItems->MoveItemLines[0].PCD, "Gloves \"Grip & Go\"");

    m_doc.sourceLocationCode = "NO-SUCH";
    m_host.ExpectMessageBox();
    EXPECT_FALSE(Run(MessageKind::StockroomLocation));
    EXPECT_NE(m_device.readFile("\\Harvo_XML\\Log\\StockroomLocationResponse.xml").find("HRVO030"),
              std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Stacks, Interop, ::testing::ValuesIn(Stacks()),
                         [](const ::testing::TestParamInfo<Stack>& info) {
                             std::string name;
                             for (const char c : std::string(info.param.name)) {
                                 if (std::isalnum(static_cast<unsigned char>(c))) {
                                     name += c;
                                 }
                             }
                             return name;
                         });

} // namespace
} // namespace harvo::interop
