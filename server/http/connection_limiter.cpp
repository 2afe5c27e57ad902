/*
 * Keeps the count of open connections and of the busy ones per address, and picks which connection
 * gives way when a limit is reached. TryAdmit hands out a ticket, the connection reports its
 * progress through the ticket's Mark methods, and VictimLocked reads those states to choose. One
 * mutex guards the list, the counts and the tickets' states; only the byte counter is changed
 * without it. A ticket gives its place back once, either when it is chosen or when it is
 * destroyed.
 */
#include "server/http/connection_limiter.h"

#include <algorithm>
#include <utility>

#include <sys/ioctl.h>

namespace harvo::server {

namespace {

// Whether bytes the connection sent wait unread on its socket: its request
// may be there whole, only not read yet.
bool HasUnread(int socket) {
    // A failed query counts as unread data, so a connection in doubt is not chosen to give way.
    int unread = 0;
    return ::ioctl(socket, FIONREAD, &unread) != 0 || unread > 0;
}

} // namespace

ConnectionLimiter::ConnectionLimiter(std::size_t maxTotal, std::size_t maxBusyPerClient)
    : m_maxTotal(maxTotal), m_maxBusyPerClient(maxBusyPerClient) {}

ConnectionLimiter::Ticket::Ticket(std::shared_ptr<ConnectionLimiter> limiter, std::string address)
    : m_limiter(std::move(limiter)), m_address(std::move(address)) {}

// Does nothing for a ticket that was never admitted or already gave way, as both have m_released
// set.
ConnectionLimiter::Ticket::~Ticket() {
    std::lock_guard lock(m_limiter->m_mutex);
    if (!m_released) {
        m_limiter->ReleaseLocked(*this);
    }
}

void ConnectionLimiter::Ticket::Watch(int socket, std::function<void()> giveWay) {
    std::lock_guard lock(m_limiter->m_mutex);
    if (!m_released) {
        m_socket = socket;
        m_giveWay = std::move(giveWay);
    }
}

// Must run before the socket closes: the system may reuse the descriptor number, and HasUnread
// would then ask another connection's socket. The place itself stays taken until the ticket is
// destroyed.
void ConnectionLimiter::Ticket::Unwatch() {
    std::lock_guard lock(m_limiter->m_mutex);
    m_socket = -1;
    m_giveWay = nullptr;
}

// A connection stays Fresh, and so busy, until its first request has arrived whole; only after
// that does waiting make it Idle.
bool ConnectionLimiter::Ticket::MarkWaiting() {
    std::lock_guard lock(m_limiter->m_mutex);
    return m_limiter->ChangeLocked(*this, m_answeredOnce ? State::Idle : State::Fresh);
}

bool ConnectionLimiter::Ticket::MarkSending() {
    std::lock_guard lock(m_limiter->m_mutex);
    return m_limiter->ChangeLocked(*this, State::Sending);
}

bool ConnectionLimiter::Ticket::MarkAnswering() {
    std::lock_guard lock(m_limiter->m_mutex);
    m_answeredOnce = true;
    return m_limiter->ChangeLocked(*this, State::Answering);
}

bool ConnectionLimiter::ChangeLocked(Ticket& ticket, Ticket::State state) {
    if (ticket.m_released) {
        return false;
    }
    // Repeating a state keeps m_since and the byte baseline, so a sender's rate is still measured
    // from its start.
    if (ticket.m_state == state) {
        return true;
    }
    // The address's count moves only when a connection enters or leaves Idle. Sending to Answering
    // changes nothing, Answering to Idle takes one off. No limit is checked here, only in
    // TryAdmit.
    if (Busy(ticket.m_state) != Busy(state)) {
        if (Busy(state)) {
            ++m_busyPerClient[ticket.m_address];
        } else {
            const auto found = m_busyPerClient.find(ticket.m_address);
            if (found != m_busyPerClient.end() && --found->second == 0) {
                m_busyPerClient.erase(found);
            }
        }
    }
    ticket.m_state = state;
    ticket.m_since = Clock::now();
    // m_received runs over the whole life of the connection; this baseline lets VictimLocked count
    // only what came in the present state.
    ticket.m_receivedAtStart = ticket.m_received.load(std::memory_order_relaxed);
    return true;
}

std::unique_ptr<ConnectionLimiter::Ticket> ConnectionLimiter::TryAdmit(const std::string& address) {
    // Declared before the lock, so on an early return the lock is released first; the ticket's
    // destructor takes the same mutex.
    auto ticket = std::make_unique<Ticket>(shared_from_this(), address);
    std::function<void()> giveWayOfAddress;
    std::function<void()> giveWayOfAll;
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_busyPerClient.find(address);
        const std::size_t busy = found == m_busyPerClient.end() ? 0 : found->second;
        Ticket* ofAddress = nullptr;
        if (busy >= m_maxBusyPerClient) {
            ofAddress = VictimLocked(&address);
            if (ofAddress == nullptr) {
                return nullptr;
            }
        }
        Ticket* ofAll = nullptr;
        // A place won from the address counts here too: with 100 of 100 taken and one given up, 99
        // is below the limit and no second connection is closed. As m_total never exceeds
        // m_maxTotal, at most one gives way per admission.
        if (m_total - (ofAddress ? 1 : 0) >= m_maxTotal) {
            ofAll = VictimLocked(nullptr);
            if (ofAll == nullptr) {
                return nullptr;
            }
        }
        // The places given up are free at once; the connections are closed
        // outside the lock.
        for (Ticket* victim : {ofAddress, ofAll}) {
            if (victim != nullptr) {
                (victim == ofAddress ? giveWayOfAddress : giveWayOfAll) =
                    std::move(victim->m_giveWay);
                ReleaseLocked(*victim);
            }
        }
        // From here on the destructor gives the place back. A new ticket is Fresh, which is busy,
        // so it is counted for its address as well.
        ticket->m_released = false;
        ticket->m_since = Clock::now();
        ticket->m_entry = m_tickets.insert(m_tickets.end(), ticket.get());
        ++m_busyPerClient[address];
        ++m_total;
    }
    // Called without the lock, because the callback may end in code that takes m_mutex again, such
    // as a ticket's destructor.
    if (giveWayOfAddress) {
        giveWayOfAddress();
    }
    if (giveWayOfAll) {
        giveWayOfAll();
    }
    return ticket;
}

ConnectionLimiter::Ticket* ConnectionLimiter::VictimLocked(const std::string* address) const {
    const Clock::time_point now = Clock::now();
    Ticket* fresh = nullptr;
    Ticket* slowest = nullptr;
    double slowestRate = 0;
    Ticket* idle = nullptr;
    for (Ticket* ticket : m_tickets) {
        // Skips tickets not yet watched or already unwatched, which have no socket to ask and no
        // way to be closed.
        if (ticket->m_socket < 0 || !ticket->m_giveWay ||
            (address != nullptr && ticket->m_address != *address)) {
            continue;
        }
        switch (ticket->m_state) {
        case Ticket::State::Fresh:
            // The oldest first: the list is in the order of admission.
            if (fresh == nullptr && !HasUnread(ticket->m_socket)) {
                fresh = ticket;
            }
            break;
        case Ticket::State::Sending: {
            // Bytes per second since the request began: 3000 bytes in 2 s give 1500. The floor of
            // 1 ms avoids dividing by zero for one that has just begun.
            const double seconds =
                std::max(std::chrono::duration<double>(now - ticket->m_since).count(), 0.001);
            const double rate =
                static_cast<double>(ticket->m_received.load(std::memory_order_relaxed) -
                                    ticket->m_receivedAtStart) /
                seconds;
            if (slowest == nullptr || rate < slowestRate) {
                slowest = ticket;
                slowestRate = rate;
            }
            break;
        }
        // An idle connection holds none of its address's share, so closing it helps only with the
        // places in all. The list is ordered by admission, not by idle time, hence the comparison
        // of m_since.
        case Ticket::State::Idle:
            if (address == nullptr && (idle == nullptr || ticket->m_since < idle->m_since) &&
                !HasUnread(ticket->m_socket)) {
                idle = ticket;
            }
            break;
        case Ticket::State::Answering:
            break;
        }
        // The oldest fresh connection comes before all other choices, so the search can end; the
        // break inside the switch leaves only the switch.
        if (fresh != nullptr) {
            break;
        }
    }
    return fresh != nullptr ? fresh : slowest != nullptr ? slowest : idle;
}

std::size_t ConnectionLimiter::open() const {
    std::lock_guard lock(m_mutex);
    return m_total;
}

// Callers check m_released first, since m_entry may be erased only once. ChangeLocked refuses
// released tickets, so the counts are not touched again for this one.
void ConnectionLimiter::ReleaseLocked(Ticket& ticket) {
    ticket.m_released = true;
    ticket.m_socket = -1;
    ticket.m_giveWay = nullptr;
    m_tickets.erase(ticket.m_entry);
    --m_total;
    if (Busy(ticket.m_state)) {
        const auto found = m_busyPerClient.find(ticket.m_address);
        if (found != m_busyPerClient.end() && --found->second == 0) {
            m_busyPerClient.erase(found);
        }
    }
}

} // namespace harvo::server
