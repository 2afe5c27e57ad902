// A request has one deadline from its first byte to its last, so a sender that
// drips its headers is cut off, and hanging connections do not keep others
// from being served.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>

#include "client_requests.h"
#include "http_client.h"
#include "test_server.h"

namespace harvo::server::testing {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// A client that sends a request line and then one header field every
// `interval`, for as long as the connection stays open, and notes when the
// server closes it.
class DrippingClient final : public std::enable_shared_from_this<DrippingClient> {
public:
    DrippingClient(asio::io_context& context, std::uint16_t port,
                   std::chrono::milliseconds interval, int maxFields)
        : m_socket(context), m_timer(context), m_interval(interval), m_maxFields(maxFields) {
        m_socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    }

    void Start() {
        Send("POST /x/ZEVGenericWebService HTTP/1.0\r\n");
        auto self = shared_from_this();
        asio::async_read(m_socket, asio::buffer(m_sink),
                         [self](boost::system::error_code, std::size_t) {
                             self->m_closed = true;
                             self->m_timer.cancel();
                         });
        Drip();
    }

    bool closed() const { return m_closed; }
    int fieldsSent() const { return m_fields; }

private:
    void Send(const std::string& text) {
        boost::system::error_code ignored;
        asio::write(m_socket, asio::buffer(text), ignored);
    }

    void Drip() {
        if (m_closed || m_fields >= m_maxFields) {
            return;
        }
        m_timer.expires_after(m_interval);
        m_timer.async_wait([self = shared_from_this()](boost::system::error_code error) {
            if (error || self->m_closed) {
                return;
            }
            self->Send("X-Drip-" + std::to_string(self->m_fields++) + ": 1\r\n");
            self->Drip();
        });
    }

    tcp::socket m_socket;
    asio::steady_timer m_timer;
    std::chrono::milliseconds m_interval;
    int m_maxFields;
    int m_fields = 0;
    bool m_closed = false;
    char m_sink[256];
};

TEST(SlowSender, IsCutOffAtTheRequestDeadline) {
    TestServer server{
        [](ServerOptions& options) { options.requestTimeout = std::chrono::milliseconds(600); }};
    asio::io_context context;
    // Twenty fields at 100 ms would take two seconds; the deadline is 0.6 s.
    auto dripping = std::make_shared<DrippingClient>(context, server.port(),
                                                     std::chrono::milliseconds(100), 20);
    dripping->Start();
    context.run();
    EXPECT_TRUE(dripping->closed());
    EXPECT_LT(dripping->fieldsSent(), 20);
}

TEST(SlowSender, TwentyHangingConnectionsDoNotDelayANormalRequest) {
    TestServer server{
        [](ServerOptions& options) { options.requestTimeout = std::chrono::seconds(60); }};
    asio::io_context context;
    std::vector<std::shared_ptr<DrippingClient>> hanging;
    for (int i = 0; i < 20; ++i) {
        hanging.push_back(
            std::make_shared<DrippingClient>(context, server.port(), std::chrono::hours(1), 1));
        hanging.back()->Start();
    }
    context.poll();
    HttpClient client(server.port());
    const ClientAnswer answer = client.Call("HARVOSETTINGS", SettingsBody("DEMO", "HH01"));
    EXPECT_TRUE(answer.ok());
    context.poll();
    for (const auto& connection : hanging) {
        EXPECT_FALSE(connection->closed());
    }
}

TEST(ConnectionLimit, ConnectionsBeyondThePerClientCapAreTurnedAway) {
    TestServer server{[](ServerOptions& options) { options.maxConnectionsPerClient = 3; }};
    asio::io_context context;
    std::vector<std::shared_ptr<DrippingClient>> open;
    for (int i = 0; i < 3; ++i) {
        open.push_back(
            std::make_shared<DrippingClient>(context, server.port(), std::chrono::hours(1), 1));
        open.back()->Start();
    }
    // The fourth connection is told to come back later and closed unread.
    const HttpAnswer refused =
        RawExchange(server.port(), "GET /x/ZEVGenericWebService?WSDL HTTP/1.0\r\n\r\n");
    EXPECT_EQ(refused.status, 503);
    EXPECT_EQ(refused.retryAfter, "1");
    EXPECT_EQ(refused.connection, "close");
}

} // namespace
} // namespace harvo::server::testing
