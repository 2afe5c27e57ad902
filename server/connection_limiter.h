#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace harvo::server {

// Counts open connections in all and per client address, so that one client
// (or many) cannot exhaust the server's sockets and threads.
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

    private:
        std::shared_ptr<ConnectionLimiter> m_limiter;
        std::string m_address;
    };

    // A ticket, or none when either limit is reached.
    std::unique_ptr<Ticket> TryAdmit(const std::string& address);
    std::size_t open() const;

private:
    void Release(const std::string& address);

    const std::size_t m_maxTotal;
    const std::size_t m_maxPerClient;
    mutable std::mutex m_mutex;
    std::size_t m_total = 0;
    std::map<std::string, std::size_t> m_perClient;
};

} // namespace harvo::server
