/*
 * Admits or refuses connections by counting them, in all and per address, under one mutex.
 * TryAdmit raises both counts and hands out a Ticket, whose destructor lowers them through
 * Release, so a connection is counted for as long as its ticket lives.
 */
#include "server/connection_limiter.h"

namespace harvo::server {

ConnectionLimiter::ConnectionLimiter(std::size_t maxTotal, std::size_t maxPerClient)
    : m_maxTotal(maxTotal), m_maxPerClient(maxPerClient) {}

ConnectionLimiter::Ticket::Ticket(std::shared_ptr<ConnectionLimiter> limiter, std::string address)
    : m_limiter(std::move(limiter)), m_address(std::move(address)) {}

ConnectionLimiter::Ticket::~Ticket() {
    m_limiter->Release(m_address);
}

std::unique_ptr<ConnectionLimiter::Ticket> ConnectionLimiter::TryAdmit(const std::string& address) {
    {
        std::lock_guard lock(m_mutex);
        std::size_t& mine = m_perClient[address];
        if (m_total >= m_maxTotal || mine >= m_maxPerClient) {
            // The lookup above inserts a zero count for a new address; left there, refused
            // addresses would pile up in the map.
            if (mine == 0) {
                m_perClient.erase(address);
            }
            return nullptr;
        }
        ++mine;
        ++m_total;
    }
    return std::make_unique<Ticket>(shared_from_this(), address);
}

std::size_t ConnectionLimiter::open() const {
    std::lock_guard lock(m_mutex);
    return m_total;
}

void ConnectionLimiter::Release(const std::string& address) {
    std::lock_guard lock(m_mutex);
    --m_total;
    const auto found = m_perClient.find(address);
    if (found != m_perClient.end() && --found->second == 0) {
        m_perClient.erase(found);
    }
}

} // namespace harvo::server
