#include "server/http/connection_limiter.h"

#include <utility>

namespace harvo::server {

ConnectionLimiter::ConnectionLimiter(std::size_t maxTotal, std::size_t maxPerClient)
    : m_maxTotal(maxTotal), m_maxPerClient(maxPerClient) {}

ConnectionLimiter::Ticket::Ticket(std::shared_ptr<ConnectionLimiter> limiter, std::string address)
    : m_limiter(std::move(limiter)), m_address(std::move(address)) {}

ConnectionLimiter::Ticket::~Ticket() {
    std::lock_guard lock(m_limiter->m_mutex);
    m_limiter->LeaveIdleLocked(*this);
    if (!m_released) {
        m_limiter->ReleaseLocked(*this);
    }
}

void ConnectionLimiter::Ticket::MarkIdle(std::function<void()> giveWay) {
    std::lock_guard lock(m_limiter->m_mutex);
    if (m_released || m_idle) {
        return;
    }
    m_giveWay = std::move(giveWay);
    m_idleEntry = m_limiter->m_idle.insert(m_limiter->m_idle.end(), this);
    m_idle = true;
}

bool ConnectionLimiter::Ticket::MarkBusy() {
    std::lock_guard lock(m_limiter->m_mutex);
    m_limiter->LeaveIdleLocked(*this);
    return !m_released;
}

std::unique_ptr<ConnectionLimiter::Ticket> ConnectionLimiter::TryAdmit(const std::string& address) {
    std::function<void()> giveWay;
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_perClient.find(address);
        const std::size_t mine = found == m_perClient.end() ? 0 : found->second;
        if (mine >= m_maxPerClient) {
            return nullptr;
        }
        if (m_total >= m_maxTotal) {
            if (m_idle.empty()) {
                return nullptr;
            }
            // The connection idle longest gives up its place at once; it is
            // closed outside the lock.
            Ticket& oldest = *m_idle.front();
            giveWay = std::move(oldest.m_giveWay);
            LeaveIdleLocked(oldest);
            ReleaseLocked(oldest);
        }
        ++m_perClient[address];
        ++m_total;
    }
    if (giveWay) {
        giveWay();
    }
    return std::make_unique<Ticket>(shared_from_this(), address);
}

std::size_t ConnectionLimiter::open() const {
    std::lock_guard lock(m_mutex);
    return m_total;
}

void ConnectionLimiter::ReleaseLocked(Ticket& ticket) {
    ticket.m_released = true;
    --m_total;
    const auto found = m_perClient.find(ticket.m_address);
    if (found != m_perClient.end() && --found->second == 0) {
        m_perClient.erase(found);
    }
}

void ConnectionLimiter::LeaveIdleLocked(Ticket& ticket) {
    if (ticket.m_idle) {
        m_idle.erase(ticket.m_idleEntry);
        ticket.m_idle = false;
        ticket.m_giveWay = nullptr;
    }
}

} // namespace harvo::server
