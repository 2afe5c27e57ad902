#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace harvo::server {

// Counts open connections in all and per client address, so that one client
// (or many) cannot exhaust the server's sockets and threads. A connection that
// waits for its next request is idle; when all connections are taken, the one
// idle longest gives way to a new client, so idle connections cannot lock
// others out.
class ConnectionLimiter final : public std::enable_shared_from_this<ConnectionLimiter> {
public:
    ConnectionLimiter(std::size_t maxTotal, std::size_t maxPerClient);

    // Held by a connection for as long as it is open.
    class Ticket final {
    public:
        Ticket(std::shared_ptr<ConnectionLimiter> limiter, std::string address);
        Ticket(const Ticket&) = delete;
        Ticket& operator=(const Ticket&) = delete;
        ~Ticket();

        // The connection waits for a request; `giveWay` closes it, called at
        // most once, from any thread, after its place went to another.
        void MarkIdle(std::function<void()> giveWay);
        // A request began; false when the connection already gave way.
        bool MarkBusy();

    private:
        friend class ConnectionLimiter;
        std::shared_ptr<ConnectionLimiter> m_limiter;
        std::string m_address;
        // Guarded by the limiter's mutex.
        bool m_released = false;
        bool m_idle = false;
        std::list<Ticket*>::iterator m_idleEntry;
        std::function<void()> m_giveWay;
    };

    // A ticket, or none when either limit is reached and no idle connection
    // can give way.
    std::unique_ptr<Ticket> TryAdmit(const std::string& address);
    std::size_t open() const;

private:
    // Both under m_mutex.
    void ReleaseLocked(Ticket& ticket);
    void LeaveIdleLocked(Ticket& ticket);

    const std::size_t m_maxTotal;
    const std::size_t m_maxPerClient;
    mutable std::mutex m_mutex;
    std::size_t m_total = 0;
    std::map<std::string, std::size_t> m_perClient;
    // Idle connections, longest idle first.
    std::list<Ticket*> m_idle;
};

} // namespace harvo::server
