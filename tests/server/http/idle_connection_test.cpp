// Connections waiting for their next request are idle: they end after the idle
// time-out, and when every place is taken the longest idle one gives way, so
// clients holding idle connections cannot lock a new handheld out.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <sys/time.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>

#include "client_requests.h"
#include "http_client.h"
#include "test_server.h"

namespace harvo::server::testing {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

constexpr int kClients = 8;
constexpr int kPerClient = 4;

// The settings answer status of one call on `client`'s connection: 200 when
// it was served.
int SettingsStatus(HttpClient& client) {
    return client
        .Post(Envelope(ServiceHeader("HARVOSETTINGS", Device{}), SettingsBody("DEMO", "HH01")))
        .status;
}

TEST(IdleConnections, ANinthClientIsServedWhileEightHoldAllIdleConnections) {
    TestServer server{[](ServerOptions& options) {
        options.maxConnections = kClients * kPerClient;
        options.maxConnectionsPerClient = kPerClient;
        options.requestTimeout = std::chrono::seconds(60);
        options.idleTimeout = std::chrono::seconds(60);
    }};
    // Eight addresses each fill their share with kept-alive connections that
    // have been answered once and now wait.
    std::vector<std::unique_ptr<HttpClient>> held;
    for (int client = 1; client <= kClients; ++client) {
        for (int i = 0; i < kPerClient; ++i) {
            held.push_back(
                std::make_unique<HttpClient>(server.port(), "127.0.0." + std::to_string(client)));
            ASSERT_EQ(SettingsStatus(*held.back()), 200);
        }
    }
    for (int round = 0; round < 3; ++round) {
        HttpClient ninth(server.port(), "127.0.0.9");
        EXPECT_EQ(SettingsStatus(ninth), 200) << round;
    }
}

TEST(IdleConnections, EndAfterTheIdleTimeOutThoughTheRequestDeadlineIsFarOff) {
    TestServer server{[](ServerOptions& options) {
        options.requestTimeout = std::chrono::seconds(60);
        options.idleTimeout = std::chrono::milliseconds(200);
    }};
    for (const bool answeredOnce : {false, true}) {
        asio::io_context context;
        tcp::socket socket(context);
        socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), server.port()));
        // A server that never closes fails the read after ten seconds instead.
        timeval timeout{10, 0};
        setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        if (answeredOnce) {
            const std::string request = "GET /x/ZEVGenericWebService?WSDL HTTP/1.1\r\nHost: "
                                        "127.0.0.1\r\n\r\n";
            asio::write(socket, asio::buffer(request));
        }
        std::string received;
        char chunk[4096];
        boost::system::error_code error;
        for (;;) {
            const std::size_t bytes = socket.read_some(asio::buffer(chunk), error);
            received.append(chunk, bytes);
            if (error) {
                break;
            }
        }
        EXPECT_EQ(error, asio::error::eof) << answeredOnce;
        EXPECT_EQ(received.rfind("HTTP/1.1 200", 0) == 0, answeredOnce);
    }
}

} // namespace
} // namespace harvo::server::testing
