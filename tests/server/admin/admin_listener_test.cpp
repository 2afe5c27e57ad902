// The supervisor's page on its own listener, reached by anyone who can reach
// its address: every request is read within the service's limits (a body
// limit of its own for uploads), refused with the page's security headers
// when it breaks one, and changes nothing; connections that send nothing or
// drip cannot lock the supervisor out, and an upload's body is not read
// before its session is checked.
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <sys/time.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/write.hpp>

#include <gtest/gtest.h>

#include "client_requests.h"
#include "hostile_requests.h"
#include "http_client.h"
#include "server/admin/admin_handler.h"
#include "server/admin/admin_password.h"
#include "server/admin/admin_server.h"
#include "server/engines/sqlite/sqlite_store.h"
#include "server/exchange/demo_warehouse.h"
#include "test_server.h"

namespace harvo::server::testing {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

constexpr const char* kPassword = "floor-supervisor";

class AdminListener : public ::testing::Test {
protected:
    explicit AdminListener(bool secureCookie = false) {
        auto db = store.Acquire();
        DemoWarehouse::Fill(*db);
        EXPECT_EQ(password.Store(kPassword), AdminPassword::StoreResult::Stored);
        admin = std::make_unique<AdminServer>(AdminServer::Settings{"127.0.0.1", 0, secureCookie},
                                              store, password, log);
        admin->Start();
        const std::string address = admin->address();
        port = static_cast<std::uint16_t>(std::stoi(address.substr(address.rfind(':') + 1)));
    }

    std::int64_t Fingerprint() {
        auto db = store.Acquire();
        auto query = db->Prepare("SELECT (SELECT count(*) FROM ledger) + (SELECT sum(quantity) "
                                 "FROM stock_lines) * 1000 + (SELECT count(*) FROM products) * "
                                 "1000000");
        return query.Step() ? query.Int(0) : -1;
    }

    // A connection from `from` that is held open: one that sent nothing, or
    // one that sent a login's head and one byte of its body after the page
    // said "100 Continue" (so the page has read its head). A connection the
    // page closed meanwhile to make room is held all the same.
    tcp::socket Hold(const std::string& from, bool sending) {
        tcp::socket socket(context);
        socket.open(tcp::v4());
        socket.bind(tcp::endpoint(asio::ip::make_address(from), 0));
        socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
        if (sending) {
            boost::system::error_code error;
            asio::write(socket,
                        asio::buffer(std::string_view(
                            "POST /login HTTP/1.1\r\nHost: a\r\nExpect: 100-continue\r\n"
                            "Content-Length: 1000\r\n\r\n")),
                        error);
            std::string answer;
            asio::read_until(socket, asio::dynamic_buffer(answer), "\r\n\r\n", error);
            asio::write(socket, asio::buffer(std::string_view("c")), error);
        }
        return socket;
    }

    // The login page answered to a GET; 0 when no answer came.
    int LoginStatus(std::string_view from = {}) {
        HttpClient client(port, from);
        return client.Get("/login").status;
    }

    TempFolder folder;
    SqliteStore store{(folder.path() / "warehouse.db").string()};
    AdminPassword password{folder.path() / "warehouse.db.admin-password"};
    std::ostringstream log;
    std::unique_ptr<AdminServer> admin;
    std::uint16_t port = 0;
    asio::io_context context;
};

// `text` with every request target of the service's endpoint made the login's,
// the one page whose POST body anyone may send.
std::string AtTheLogin(std::string text) {
    for (const std::string_view target :
         {"/zevgenericwebservice/ZEVGenericWebService", "/x/ZEVGenericWebService"}) {
        for (std::size_t at = text.find(target); at != std::string::npos;
             at = text.find(target, at)) {
            text.replace(at, target.size(), "/login");
        }
    }
    return text;
}

TEST_F(AdminListener, HostileRequestsAreRefusedWithTheSecurityHeadersAndChangeNothing) {
    const std::int64_t before = Fingerprint();
    const std::string move = MoveBody(5087, 1, 3, 1, {}, 2);
    const std::string moveEnvelope = Envelope(ServiceHeader("HARVOMOVESTOCK", Device{}), move);
    struct Case {
        std::string what;
        std::string bytes;
        // 0: any answer of the page itself (a login page, a redirect, a
        // refused form); never a failure of the server.
        int status;
        HttpClient::AfterSending after = HttpClient::AfterSending::KeepOpen;
    };
    std::vector<Case> cases;
    // Every request the service refuses for its framing is refused here
    // alike; the rest reach the login, which refuses them as forms.
    for (const HostileRequest& c : HostileRequests(AdminHandler::kFormBytes, move, moveEnvelope)) {
        const bool framing =
            c.status == 400 || c.status == 413 || c.status == 431 || c.status == 501;
        cases.push_back({c.what, AtTheLogin(c.bytes), framing ? c.status : 0, c.after});
    }
    std::string manyFields;
    for (int i = 0; i < 500; ++i) {
        manyFields += "X-" + std::to_string(i) + ": y\r\n";
    }
    const std::string form = "csrf=x&password=y";
    const std::vector<Case> own = {
        {"500 header fields", "GET /login HTTP/1.1\r\nHost: 127.0.0.1\r\n" + manyFields + "\r\n",
         431},
        {"HTTP/1.1 without Host", "GET /login HTTP/1.1\r\n\r\n", 400},
        {"two Host fields", "GET /login HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", 400},
        {"Content-Length 0, 0", "POST /login HTTP/1.1\r\nHost: a\r\nContent-Length: 0, 0\r\n\r\n",
         400},
        {"TE: gzip, chunked on the login",
         "POST /login HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n",
         501},
        {"a login form over 64 KiB",
         "POST /login HTTP/1.1\r\nHost: a\r\nContent-Type: application/x-www-form-urlencoded\r\n"
         "Content-Length: 70000\r\n\r\n" +
             std::string(70000, 'a'),
         413},
        {"a chunked login form over 64 KiB",
         AtTheLogin(ChunkedWith(std::string(70000, 'a'), "", "")), 413},
        {"a bare LF ending a chunk line on the login",
         "POST /login HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: "
         "chunked\r\n\r\n5\nhello\r\n0\r\n\r\n",
         400},
        {"an upload of 60 MiB without a session, its body never sent",
         "POST /import HTTP/1.1\r\nHost: a\r\nContent-Type: application/x-www-form-urlencoded\r\n"
         "Content-Length: 62914560\r\n\r\n",
         403},
        {"an upload of 60 MiB with a forged session, its body never sent",
         "POST /import HTTP/1.1\r\nHost: a\r\nCookie: harvo_session=" + std::string(64, 'a') +
             "\r\nContent-Length: 62914560\r\n\r\n",
         403},
        {"a body beyond the upload limit",
         "POST /import HTTP/1.1\r\nHost: a\r\nContent-Length: " +
             std::to_string(AdminServer::kMaxBodyBytes + 1) + "\r\n\r\n",
         413},
        {"a logout form without a session",
         "POST /logout HTTP/1.0\r\nContent-Length: " + std::to_string(form.size()) + "\r\n\r\n" +
             form,
         403},
    };
    cases.insert(cases.end(), own.begin(), own.end());
    for (const Case& c : cases) {
        const HttpAnswer answer = RawExchange(port, c.bytes, c.after);
        if (c.status != 0) {
            EXPECT_EQ(answer.status, c.status) << c.what;
        } else {
            EXPECT_TRUE(answer.status == 200 || answer.status == 303 || answer.status == 403)
                << c.what << ": " << answer.status;
        }
        EXPECT_EQ(answer.frameOptions, "DENY") << c.what;
        EXPECT_NE(answer.securityPolicy.find("default-src 'none'"), std::string::npos) << c.what;
        EXPECT_EQ(Fingerprint(), before) << c.what;
    }
    // Still serving, and the service's own refusals left nothing behind.
    EXPECT_EQ(LoginStatus(), 200);
    EXPECT_EQ(log.str().find("aborted"), std::string::npos) << log.str();
}

TEST_F(AdminListener, ConnectionsThatSendNothingOrDripDoNotLockTheSupervisorOut) {
    // The page's places in all, held from the supervisor's own address (the
    // page is on loopback, so every local browser shares it): half have sent
    // nothing, half drip a login's body.
    std::vector<tcp::socket> held;
    for (std::size_t i = 0; i < AdminServer::kMaxConnections; ++i) {
        held.push_back(Hold("127.0.0.1", i % 2 == 1));
    }
    // Another address is not held up at all. On the supervisor's own
    // address a new connection takes the place of one of them; one whose
    // request the page has not read yet cannot give way, so under load a
    // try may meet 503 and the next one gets through.
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(LoginStatus("127.0.0.2"), 200) << round;
        int status = 0;
        for (int attempt = 0; attempt < 3 && status != 200; ++attempt) {
            status = LoginStatus();
        }
        EXPECT_EQ(status, 200) << round;
    }
}

class AdminListenerBehindTls : public AdminListener {
protected:
    AdminListenerBehindTls() : AdminListener(true) {}
};

TEST_F(AdminListenerBehindTls, MarksItsCookiesSecure) {
    const HttpAnswer page = RawExchange(port, "GET /login HTTP/1.0\r\n\r\n");
    ASSERT_EQ(page.status, 200);
    EXPECT_NE(page.cookie.find("; Secure"), std::string::npos) << page.cookie;
}

} // namespace
} // namespace harvo::server::testing
