// A service that answers with documents that are not whole, met on the real
// display: the harvo-server child stops and a hostile server takes its port.
// The operator gets a message box, Enter closes it, the keyboard is back on
// the same screen, and once the real server is back the step works from there.

#include <ctime>
#include <string>

#include <gtest/gtest.h>

#include "display/support/demo_steps.h"
#include "display/support/display_handheld.h"
#include "support/loopback_http_server.h"

namespace harvo::display {
namespace {

using test::LoopbackHttpServer;

// A SOAP answer whose returnValue holds `escapedDocument` (already escaped
// for the envelope).
std::string Answer(std::string_view escapedDocument) {
    return R"(<?xml version="1.0" encoding="UTF-8"?>)"
           R"(<env:Envelope xmlns:env="http://schemas.xmlsoap.org/soap/envelope/"><env:Body>)"
           R"(<ns0:processRequestResponse xmlns:ns0="urn:ZEV"><returnValue>)" +
           std::string(escapedDocument) +
           "</returnValue></ns0:processRequestResponse></env:Body></env:Envelope>";
}

std::string ActivityLogName() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char month[16];
    std::strftime(month, sizeof month, "%Y%m", &local);
    return "Crateline_" + std::string(month) + ".log";
}

// Stops the real server and answers the next request on its port with
// `answer`, after an empty answer to the probe.
class HostileServer final {
public:
    HostileServer(DisplayHandheld& handheld, const std::string& answer) : m_handheld(handheld) {
        m_handheld.StopServer();
        m_server = std::make_unique<LoopbackHttpServer>(m_handheld.port());
        m_server->Enqueue({});
        m_server->Enqueue({.body = answer});
    }
    HostileServer(const HostileServer&) = delete;
    HostileServer& operator=(const HostileServer&) = delete;
    ~HostileServer() {
        m_server.reset();
        m_handheld.StartServerAgain();
    }

private:
    DisplayHandheld& m_handheld;
    std::unique_ptr<LoopbackHttpServer> m_server;
};

bool RefusedWithAMessage(DisplayHandheld& handheld, std::string_view reason) {
    const auto dialog = handheld.WaitForDialog("Harvo");
    if (!dialog) {
        return false;
    }
    handheld.SaveScreenshot("refused");
    EXPECT_NE(handheld.ReadLog(ActivityLogName()).find(reason), std::string::npos)
        << handheld.ReadLog(ActivityLogName());
    return handheld.AnswerDialog("Return", "the message of the refused answer");
}

TEST(HostileAnswersOnTheDisplay, ASettingsAnswerThatIsAnEmptyRootLeavesTheStartScreen) {
    DisplayHandheld handheld;
    {
        const HostileServer hostile(handheld, Answer("&lt;HarvoSettingsResponse/&gt;"));
        handheld.Key("Return");
        ASSERT_TRUE(RefusedWithAMessage(handheld, "has no Settings element"));
    }
    // Still the start screen: its Enter fetches the settings and goes on.
    ASSERT_TRUE(OpenStockArea(handheld));
    ASSERT_TRUE(StartPicking(handheld));
}

TEST(HostileAnswersOnTheDisplay, APickListAnswerWithoutItsListLeavesTheStockroomScreen) {
    DisplayHandheld handheld;
    ASSERT_TRUE(OpenStockArea(handheld));
    {
        const HostileServer hostile(handheld, Answer("&lt;HarvoPickListResponse/&gt;"));
        handheld.Key("Return");
        ASSERT_TRUE(RefusedWithAMessage(handheld, "has no PickList element"));
    }
    // Still the stockroom screen, with nothing of the answer taken.
    ASSERT_TRUE(StartPicking(handheld));
    EXPECT_EQ(handheld.LogValue("PickListResponse.xml", "PLNR"), "5001");
}

} // namespace
} // namespace harvo::display
