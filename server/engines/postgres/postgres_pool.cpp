/*
 * Lends PostgreSQL connections to one caller at a time. m_idle holds those not in use, and m_open
 * counts the idle, the leased and those being opened; m_mutex guards both. Acquire takes an idle
 * connection or reserves a place for a new one, and the end of the Lease brings it back through
 * Release, so the pool must outlive its leases.
 */
#include "server/engines/postgres/postgres_pool.h"

#include <set>
#include <utility>

namespace harvo::server {

PostgresPool::PostgresPool(std::string connection, std::size_t size)
    : m_connection(std::move(connection)), m_size(size == 0 ? 1 : size) {
    m_idle.push_back(Open());
    m_open = 1;
}

PostgresPool::~PostgresPool() = default;

std::unique_ptr<PostgresPool::Entry> PostgresPool::Open() {
    auto entry = std::make_unique<Entry>();
    entry->connection = std::make_unique<pqxx::connection>(m_connection);
    return entry;
}

PostgresPool::Lease PostgresPool::Acquire() {
    for (;;) {
        std::unique_ptr<Entry> entry;
        {
            std::unique_lock lock(m_mutex);
            m_returned.wait(lock, [this] { return !m_idle.empty() || m_open < m_size; });
            if (m_idle.empty()) {
                // The place is counted before the connection is opened outside the lock, so other
                // callers need not wait for the network and cannot overshoot the size. With size 4
                // and 3 open, this makes 4, and the next caller waits.
                ++m_open;
                break;
            }
            entry = std::move(m_idle.back());
            m_idle.pop_back();
        }
        // Reads what the server sent meanwhile without waiting: a server that
        // went away (a restart, an administrator) has closed the connection,
        // which is dropped here instead of failing the request's first
        // statement.
        try {
            entry->connection->get_notifs();
            return Lease(*this, std::move(entry));
        } catch (const pqxx::broken_connection&) {
            entry.reset();
            std::lock_guard lock(m_mutex);
            --m_open;
            m_returned.notify_one();
        }
    }
    try {
        return Lease(*this, Open());
    } catch (...) {
        // Gives the reserved place back; otherwise each failed opening would shrink the pool for
        // good.
        std::lock_guard lock(m_mutex);
        --m_open;
        m_returned.notify_one();
        throw;
    }
}

void PostgresPool::DiscardIdle() {
    // Takes the idle connections out under the lock and closes them after it, when this vector
    // ends. Leased ones stay counted.
    std::vector<std::unique_ptr<Entry>> idle;
    {
        std::lock_guard lock(m_mutex);
        idle.swap(m_idle);
        m_open -= idle.size();
        m_returned.notify_all();
    }
}

void PostgresPool::Release(std::unique_ptr<Entry> entry, bool discard) {
    std::lock_guard lock(m_mutex);
    if (discard || !entry->connection->is_open()) {
        entry.reset();
        --m_open;
    } else {
        m_idle.push_back(std::move(entry));
    }
    m_returned.notify_one();
}

PostgresPool::Lease::Lease(PostgresPool& pool, std::unique_ptr<Entry> entry)
    : m_pool(pool), m_entry(std::move(entry)) {}

PostgresPool::Lease::~Lease() {
    m_pool.Release(std::move(m_entry), m_discard);
}

std::vector<std::string> PostgresPool::PreparedStatements() {
    std::set<std::string> texts;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& entry : m_idle) {
            for (const auto& [sql, name] : entry->prepared) {
                texts.insert(sql);
            }
        }
    }
    return {texts.begin(), texts.end()};
}

const std::string& PostgresPool::Lease::Prepared(const std::string& sql) {
    auto found = m_entry->prepared.find(sql);
    if (found == m_entry->prepared.end()) {
        // Entries are not removed from the map, so its size gives an unused name: s0, then s1.
        // Names need to be unique only within one connection.
        std::string name = "s" + std::to_string(m_entry->prepared.size());
        m_entry->connection->prepare(name, sql);
        found = m_entry->prepared.emplace(sql, std::move(name)).first;
    }
    return found->second;
}

} // namespace harvo::server
