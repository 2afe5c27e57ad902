// A request has one deadline from its first byte to its last, so a sender that
// drips its headers is cut off, and hanging connections do not keep others
// from being served.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cerrno>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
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

// Lets this process hold `descriptors` open ones; false when it may not.
bool AllowDescriptors(rlim_t descriptors) {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_cur >= descriptors) {
        return true;
    }
    if (limit.rlim_max < descriptors) {
        return false;
    }
    limit.rlim_cur = descriptors;
    return setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

// A connection from `from` that has sent the head of a request and one byte
// of its body, and is then held open. It waits for the server's "100
// Continue", so the server has read its head when it returns.
tcp::socket Drip(asio::io_context& context, std::uint16_t port, const std::string& from) {
    tcp::socket socket(context);
    socket.open(tcp::v4());
    socket.bind(tcp::endpoint(asio::ip::make_address(from), 0));
    socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    asio::write(socket, asio::buffer(std::string_view(
                            "POST /x/ZEVGenericWebService HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                            "Expect: 100-continue\r\nContent-Length: 1000\r\n\r\n")));
    std::string answer;
    asio::read_until(socket, asio::dynamic_buffer(answer), "\r\n\r\n");
    EXPECT_EQ(answer.rfind("HTTP/1.1 100", 0), 0u) << answer;
    asio::write(socket, asio::buffer(std::string_view("<")));
    return socket;
}

// Whether the server has closed the connection (without waiting).
bool ClosedByServer(tcp::socket& socket) {
    char byte = 0;
    const ssize_t got = recv(socket.native_handle(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

int SettingsStatus(HttpClient& client) {
    return client
        .Post(Envelope(ServiceHeader("HARVOSETTINGS", Device{}), SettingsBody("DEMO", "HH01")))
        .status;
}

// Every place taken by connections that drip their bodies, from eight
// addresses at their full share each; handhelds from another address are
// still served, each in the place of one of the slowest senders, long before
// any deadline could free one.
TEST(SlowSender, HandheldsAreServedWhile512ConnectionsFromEightAddressesDripTheirBodies) {
    constexpr int kAddresses = 8;
    constexpr int kPerAddress = 64;
    constexpr int kHandhelds = 16;
    if (!AllowDescriptors(4 * kAddresses * kPerAddress)) {
        GTEST_SKIP() << "too few file descriptors allowed";
    }
    TestServer server{[](ServerOptions& options) {
        options.maxConnections = kAddresses * kPerAddress;
        options.maxConnectionsPerClient = kPerAddress;
        options.requestTimeout = std::chrono::seconds(600);
        options.headTimeout = std::chrono::seconds(600);
        options.idleTimeout = std::chrono::seconds(600);
    }};
    asio::io_context context;
    std::vector<tcp::socket> drippers;
    for (int address = 1; address <= kAddresses; ++address) {
        for (int i = 0; i < kPerAddress; ++i) {
            drippers.push_back(Drip(context, server.port(), "127.0.0." + std::to_string(address)));
        }
    }
    for (int handheld = 0; handheld < kHandhelds; ++handheld) {
        HttpClient client(server.port(), "127.0.0.20");
        EXPECT_EQ(SettingsStatus(client), 200) << handheld;
    }
    // Each handheld took the place of one dripper at most; the others are
    // all still connected.
    int closed = 0;
    for (tcp::socket& dripper : drippers) {
        closed += ClosedByServer(dripper) ? 1 : 0;
    }
    EXPECT_LE(closed, kHandhelds);
}

// Far within the deadline of a whole request, a head that drips is cut off
// at the head's deadline, and a body that falls below the least rate soon
// after; both unanswered.
TEST(SlowSender, ADrippingHeadOrBodyIsCutOffLongBeforeTheRequestDeadline) {
    TestServer server{[](ServerOptions& options) {
        options.requestTimeout = std::chrono::seconds(600);
        options.headTimeout = std::chrono::milliseconds(300);
        options.minBodyRate = 1000;
    }};
    asio::io_context context;
    auto head = std::make_shared<DrippingClient>(context, server.port(),
                                                 std::chrono::milliseconds(100), 100);
    head->Start();
    context.run();
    EXPECT_TRUE(head->closed());
    EXPECT_LT(head->fieldsSent(), 100);

    tcp::socket body = Drip(context, server.port(), "127.0.0.1");
    timeval timeout{10, 0};
    setsockopt(body.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    char sink[256];
    boost::system::error_code error;
    std::size_t received = 0;
    while (!error) {
        received += body.read_some(asio::buffer(sink), error);
    }
    EXPECT_EQ(error, asio::error::eof);
    EXPECT_EQ(received, 0u);
}

// Handhelds behind one address (a Wi-Fi gateway) keep their connections open
// between requests: however many wait idle, a new one from that address is
// served.
TEST(ConnectionLimit, IdleConnectionsOfOneAddressNeverRefuseANewOne) {
    TestServer server{[](ServerOptions& options) {
        options.idleTimeout = std::chrono::seconds(600);
        options.maxConnectionsPerClient = 64;
    }};
    std::vector<std::unique_ptr<HttpClient>> idle;
    for (int i = 0; i < 64; ++i) {
        idle.push_back(std::make_unique<HttpClient>(server.port(), "127.0.0.5"));
        ASSERT_EQ(SettingsStatus(*idle.back()), 200) << i;
    }
    for (int i = 0; i < 192; ++i) {
        idle.push_back(std::make_unique<HttpClient>(server.port(), "127.0.0.5"));
        EXPECT_EQ(SettingsStatus(*idle.back()), 200) << 64 + i;
    }
    // The first ones were kept all along.
    EXPECT_EQ(SettingsStatus(*idle.front()), 200);
}

// An address at its share of busy connections: a new one takes the place
// of its slowest sender (only when all of them are being answered is it
// turned away).
TEST(ConnectionLimit, ANewConnectionBeyondTheShareOfAnAddressTakesThePlaceOfItsSlowestSender) {
    TestServer server{[](ServerOptions& options) {
        options.maxConnectionsPerClient = 3;
        options.requestTimeout = std::chrono::seconds(600);
        options.headTimeout = std::chrono::seconds(600);
    }};
    asio::io_context context;
    std::vector<tcp::socket> open;
    for (int i = 0; i < 3; ++i) {
        open.push_back(Drip(context, server.port(), "127.0.0.1"));
    }
    const HttpAnswer served =
        RawExchange(server.port(), "GET /x/ZEVGenericWebService?WSDL HTTP/1.0\r\n\r\n");
    EXPECT_EQ(served.status, 200);
    int closed = 0;
    for (tcp::socket& dripper : open) {
        closed += ClosedByServer(dripper) ? 1 : 0;
    }
    EXPECT_LE(closed, 1);
}

} // namespace
} // namespace harvo::server::testing
