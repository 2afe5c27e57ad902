// The balancer's rule for passing a request on: only while no instance has
// seen any of it. A write that reached an instance that then died may have
// been applied there, so it must come back to the handheld as a 502 instead
// of being applied a second time by another instance.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "client_requests.h"
#include "http_client.h"
#include "nginx_balancer.h"
#include "test_server.h"

namespace harvo::server::testing {
namespace {

// A loopback port where an instance died: either nothing listens any more,
// or something accepts, reads a whole request and resets the connection, as
// an instance killed while working on it.
class DeadInstance final {
public:
    enum class Kind { RefusesConnections, DropsAfterReading };

    explicit DeadInstance(Kind kind) {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        if (kind == Kind::RefusesConnections) {
            // Bound but not listening: a connect is refused.
            return;
        }
        ::listen(m_listener, 16);
        m_thread = std::thread([this] { Serve(); });
    }
    DeadInstance(const DeadInstance&) = delete;
    DeadInstance& operator=(const DeadInstance&) = delete;
    ~DeadInstance() {
        ::shutdown(m_listener, SHUT_RDWR);
        if (m_thread.joinable()) {
            m_thread.join();
        }
        ::close(m_listener);
    }

    std::uint16_t port() const { return m_port; }
    int requestsRead() const { return m_requests; }

private:
    void Serve() {
        for (;;) {
            const int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) {
                return;
            }
            std::string received;
            char chunk[4096];
            for (;;) {
                const ssize_t n = ::read(connection, chunk, sizeof chunk);
                if (n <= 0) {
                    break;
                }
                received.append(chunk, static_cast<std::size_t>(n));
                const std::size_t head = received.find("\r\n\r\n");
                const std::size_t length = received.find("Content-Length: ");
                if (head != std::string::npos && length != std::string::npos &&
                    received.size() >= head + 4 + std::stoul(received.substr(length + 16))) {
                    ++m_requests;
                    break;
                }
            }
            // A reset, as the kernel sends for a process that was killed.
            const linger reset{1, 0};
            ::setsockopt(connection, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            ::close(connection);
        }
    }

    int m_listener = -1;
    std::uint16_t m_port = 0;
    std::atomic<int> m_requests{0};
    std::thread m_thread;
};

TEST(Balancer, PassesARequestOnOnlyWhileNoInstanceHasSeenIt) {
    struct Case {
        DeadInstance::Kind kind;
        bool passedOn;
    };
    for (const Case& c : {Case{DeadInstance::Kind::RefusesConnections, true},
                          Case{DeadInstance::Kind::DropsAfterReading, false}}) {
        SCOPED_TRACE(c.passedOn ? "refuses connections" : "drops after reading");
        TestServer live;
        DeadInstance dead(c.kind);
        // One worker, so the round robin starts at the dead instance.
        NginxBalancer balancer({dead.port(), live.port()}, 1);
        const Device device{"DEMO", "HH03", 5089};
        constexpr int kMoves = 6;
        int answered = 0;
        int badGateway = 0;
        for (int i = 0; i < kMoves; ++i) {
            HttpClient client(balancer.port());
            const HttpAnswer answer = client.Post(Envelope(ServiceHeader("HARVOMOVESTOCK", device),
                                                           MoveBody(device.id, 4, 6, 1, {}, 16)));
            answered += answer.status == 200 ? 1 : 0;
            badGateway += answer.status == 502 ? 1 : 0;
        }
        const std::int64_t moved = live.Scalar("SELECT count(*) FROM ledger WHERE kind = "
                                               "'move-out' AND stock_line_id = 6");
        // Every answer is the truth: what was answered was moved once, and
        // what the dead instance read came back as 502 and was not moved.
        EXPECT_EQ(moved, answered);
        EXPECT_EQ(answered + badGateway, kMoves);
        if (c.passedOn) {
            EXPECT_EQ(answered, kMoves);
        } else {
            EXPECT_GE(dead.requestsRead(), 1);
            EXPECT_EQ(badGateway, dead.requestsRead());
        }
    }
}

} // namespace
} // namespace harvo::server::testing
