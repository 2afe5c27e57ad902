// Who gives way to a new connection when the places (in all, or one
// address's share of busy ones) are taken: one that sent nothing, then the
// slowest sender, then the one idle longest; never one being answered, nor
// one whose request waits unread; and idle connections count for no address.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

#include "server/http/connection_limiter.h"

namespace harvo::server::testing {
namespace {

// Each value stands for the ticket calls that Open makes to reach that state. The two with unread
// data also leave a byte in the watched socket that the ticket is not told about.
enum class As { Fresh, Slow, Fast, Idle, Answering, FreshWithUnread, IdleWithUnread };

struct Held {
    std::string address;
    As as;
};

// The limiter watches sockets[0]; sockets[1] plays the client's end. The object is held by
// pointer, so its address stays the same for the callback that sets gaveWay.
struct Connection {
    std::unique_ptr<ConnectionLimiter::Ticket> ticket;
    std::array<int, 2> sockets{-1, -1};
    bool gaveWay = false;
};

class Connections final {
public:
    ~Connections() {
        for (auto& connection : m_connections) {
            // The ticket goes before its socket is closed. The system may hand out a closed
            // descriptor's number again, so a ticket that outlived it could be watching a
            // stranger's connection.
            connection->ticket.reset();
            close(connection->sockets[0]);
            close(connection->sockets[1]);
        }
    }

    // Admits one connection and brings it into its state; false when refused.
    bool Open(ConnectionLimiter& limiter, const Held& held) {
        auto connection = std::make_unique<Connection>();
        // Admitting this one may push out an earlier one, whose callback then sets its own
        // gaveWay.
        connection->ticket = limiter.TryAdmit(held.address);
        if (!connection->ticket) {
            return false;
        }
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, connection->sockets.data()), 0);
        Connection* raw = connection.get();
        auto& ticket = *connection->ticket;
        ticket.Watch(connection->sockets[0], [raw] { raw->gaveWay = true; });
        ticket.MarkWaiting();
        switch (held.as) {
        case As::Fresh:
            break;
        case As::FreshWithUnread:
            // Makes sockets[0] readable, so the limiter can find the waiting request by looking at
            // the socket alone.
            EXPECT_EQ(write(connection->sockets[1], "P", 1), 1);
            break;
        case As::Slow:
        case As::Fast:
            ticket.Received(100);
            ticket.MarkSending();
            // Slow and Fast differ in nothing but this amount, 101 bytes against 100100 in all, so
            // the choice between them rests on the rate.
            ticket.Received(held.as == As::Fast ? 100000 : 1);
            break;
        case As::Idle:
        case As::IdleWithUnread:
            // Runs through a whole request and back to waiting, which sets Idle apart from Fresh:
            // both wait, but this one has been answered before.
            ticket.MarkSending();
            ticket.MarkAnswering();
            ticket.MarkWaiting();
            if (held.as == As::IdleWithUnread) {
                EXPECT_EQ(write(connection->sockets[1], "P", 1), 1);
            }
            break;
        case As::Answering:
            ticket.MarkSending();
            ticket.MarkAnswering();
            break;
        }
        m_connections.push_back(std::move(connection));
        return true;
    }

    // The one that gave way, if any.
    std::optional<std::size_t> GaveWay() const {
        // The index is the order of opening, so a lower one is also the older connection. A second
        // one that gave way fails the test, as one newcomer needs one place.
        std::optional<std::size_t> found;
        for (std::size_t i = 0; i < m_connections.size(); ++i) {
            if (m_connections[i]->gaveWay) {
                EXPECT_FALSE(found) << "two gave way";
                found = i;
            }
        }
        return found;
    }

private:
    std::vector<std::unique_ptr<Connection>> m_connections;
};

TEST(ConnectionLimiter, TheRightConnectionGivesWayOrTheNewOneIsRefused) {
    struct Case {
        const char* what;
        std::size_t maxTotal;
        std::size_t maxBusyPerClient;
        std::vector<Held> held;
        std::string newcomer;
        bool admitted;
        std::optional<std::size_t> gaveWay;
    };
    // The limit that a case does not test is set to 64, far out of reach. In the cases of an
    // address at its share, the older connection of "b" would be the first choice if all were
    // compared; it must stay, because "a" has to make room among its own.
    const std::vector<Case> cases = {
        {"one that sent nothing first",
         4,
         64,
         {{"a", As::Answering}, {"a", As::Slow}, {"a", As::Fresh}, {"a", As::Idle}},
         "b",
         true,
         2},
        {"of two that sent nothing, the older",
         3,
         64,
         {{"a", As::Answering}, {"a", As::Fresh}, {"a", As::Fresh}},
         "b",
         true,
         1},
        {"then the slowest sender",
         4,
         64,
         {{"a", As::Answering}, {"a", As::Fast}, {"a", As::Slow}, {"a", As::Idle}},
         "b",
         true,
         2},
        {"then the one idle longest",
         3,
         64,
         {{"a", As::Answering}, {"a", As::Idle}, {"a", As::Idle}},
         "b",
         true,
         1},
        {"never one being answered",
         2,
         64,
         {{"a", As::Answering}, {"a", As::Answering}},
         "b",
         false,
         std::nullopt},
        {"nor one whose request waits unread",
         3,
         64,
         {{"a", As::FreshWithUnread}, {"a", As::IdleWithUnread}, {"a", As::Idle}},
         "b",
         true,
         2},
        {"none but those with requests unread or answered",
         2,
         64,
         {{"a", As::FreshWithUnread}, {"a", As::Answering}},
         "b",
         false,
         std::nullopt},
        {"idle connections count for no address",
         64,
         2,
         {{"a", As::Idle}, {"a", As::Idle}, {"a", As::Idle}},
         "a",
         true,
         std::nullopt},
        {"an address at its share: its own that sent nothing",
         64,
         2,
         {{"b", As::Fresh}, {"a", As::Slow}, {"a", As::Fresh}},
         "a",
         true,
         2},
        {"an address at its share: its own slowest sender",
         64,
         2,
         {{"b", As::Slow}, {"a", As::Fast}, {"a", As::Slow}},
         "a",
         true,
         2},
        {"an address at its share, all answered: refused",
         64,
         2,
         {{"b", As::Fresh}, {"a", As::Answering}, {"a", As::Answering}},
         "a",
         false,
         std::nullopt},
        {"another address is not held up by it",
         64,
         2,
         {{"a", As::Answering}, {"a", As::Answering}},
         "b",
         true,
         std::nullopt},
    };
    for (const Case& c : cases) {
        auto limiter = std::make_shared<ConnectionLimiter>(c.maxTotal, c.maxBusyPerClient);
        // Declared after the limiter and so destroyed first, which gives the tickets back while
        // the limiter still exists.
        Connections connections;
        for (const Held& held : c.held) {
            ASSERT_TRUE(connections.Open(*limiter, held)) << c.what;
        }
        EXPECT_EQ(connections.Open(*limiter, {c.newcomer, As::Fresh}), c.admitted) << c.what;
        EXPECT_EQ(connections.GaveWay(), c.gaveWay) << c.what;
        // The one that gave way still holds its ticket here, so five tickets can exist under a
        // limit of four: its place must be free from the moment it is told to go.
        EXPECT_LE(limiter->open(), c.maxTotal) << c.what;
    }
}

} // namespace
} // namespace harvo::server::testing
