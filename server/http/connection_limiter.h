#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace harvo::server {

// Shares the server's connections out fairly. It counts open connections in
// all and the busy ones per client address; a connection that waits for its
// next request after an answer is idle and counts for no address, so many
// handhelds behind one address (a Wi-Fi gateway) keeping connections open
// never refuse a new one. When all places (or an address's share) are taken,
// a connection gives way to the new one, in this order: one that sent nothing
// yet, longest first; then the one sending its request slowest; then (only
// for the places in all) the one idle longest. A connection whose request
// has arrived whole or is being answered never gives way, nor one whose next
// request is already waiting unread on its socket.
class ConnectionLimiter final : public std::enable_shared_from_this<ConnectionLimiter> {
public:
    using Clock = std::chrono::steady_clock;

    ConnectionLimiter(std::size_t maxTotal, std::size_t maxBusyPerClient);

    // Held by a connection for as long as it is open. Every Mark is called
    // from the connection's own thread and says false once it gave way.
    class Ticket final {
    public:
        Ticket(std::shared_ptr<ConnectionLimiter> limiter, std::string address);
        Ticket(const Ticket&) = delete;
        Ticket& operator=(const Ticket&) = delete;
        ~Ticket();

        // The connection's socket (asked whether bytes wait unread) and what
        // closes it, called at most once, from any thread, after its place
        // went to another.
        void Watch(int socket, std::function<void()> giveWay);
        // The socket is about to close: it gives way no more.
        void Unwatch();
        // Waits for its (next) request.
        bool MarkWaiting();
        // The first bytes of a request arrived.
        bool MarkSending();
        // `bytes` more of the request arrived; cheap, no lock.
        void Received(std::size_t bytes) { m_received.fetch_add(bytes, std::memory_order_relaxed); }
        // The request arrived whole; it is answered now.
        bool MarkAnswering();

    private:
        friend class ConnectionLimiter;
        enum class State { Fresh, Sending, Answering, Idle };

        std::shared_ptr<ConnectionLimiter> m_limiter;
        std::string m_address;
        std::atomic<std::uint64_t> m_received{0};
        // Guarded by the limiter's mutex. Released until admitted.
        State m_state = State::Fresh;
        bool m_released = true;
        bool m_answeredOnce = false;
        int m_socket = -1;
        Clock::time_point m_since;
        std::uint64_t m_receivedAtStart = 0;
        std::list<Ticket*>::iterator m_entry;
        std::function<void()> m_giveWay;
    };

    // A ticket, or none when either limit is reached and no connection can
    // give way.
    std::unique_ptr<Ticket> TryAdmit(const std::string& address);
    std::size_t open() const;

private:
    // All under m_mutex.
    void ReleaseLocked(Ticket& ticket);
    bool ChangeLocked(Ticket& ticket, Ticket::State state);
    // The connection that gives way to a new one: of `address` alone when
    // given, else of any; none when none may.
    Ticket* VictimLocked(const std::string* address) const;
    static bool Busy(Ticket::State state) { return state != Ticket::State::Idle; }

    const std::size_t m_maxTotal;
    const std::size_t m_maxBusyPerClient;
    mutable std::mutex m_mutex;
    std::size_t m_total = 0;
    std::map<std::string, std::size_t> m_busyPerClient;
    // Every open connection, oldest first.
    std::list<Ticket*> m_tickets;
};

} // namespace harvo::server
