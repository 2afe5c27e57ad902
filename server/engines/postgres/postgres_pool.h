#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <pqxx/pqxx>
#include <string>
#include <unordered_map>
#include <vector>

namespace pqxx {
// A missing value (SQL NULL) as a statement parameter or a column.
template <>
struct string_traits<std::optional<long>> {
    static constexpr const char* name() noexcept { return "std::optional<long>"; }
    static constexpr bool has_null() noexcept { return true; }
    static bool is_null(const std::optional<long>& value) { return !value; }
    static std::optional<long> null() { return std::nullopt; }
    static void from_string(const char text[], std::optional<long>& value) {
        long read = 0;
        string_traits<long>::from_string(text, read);
        value = read;
    }
    static std::string to_string(const std::optional<long>& value) {
        return string_traits<long>::to_string(*value);
    }
};
} // namespace pqxx

namespace harvo::server {

// A bounded pool of connections to one PostgreSQL database. At most `size`
// connections are open; a caller waits for one while all are taken. Each
// connection prepares every statement once, on its first use there, so the
// same SQL text is parsed once per connection and never spliced with values.
class PostgresPool final {
    struct Entry {
        std::unique_ptr<pqxx::connection> connection;
        std::unordered_map<std::string, std::string> prepared;
    };

public:
    // `connection` is a libpq connection string or postgresql:// URL. Opens
    // the first connection at once, so a wrong address or password fails here.
    PostgresPool(std::string connection, std::size_t size);
    PostgresPool(const PostgresPool&) = delete;
    PostgresPool& operator=(const PostgresPool&) = delete;
    ~PostgresPool();

    class Lease final {
    public:
        Lease(PostgresPool& pool, std::unique_ptr<Entry> entry);
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        ~Lease();
        pqxx::connection& connection() { return *m_entry->connection; }
        // The name `sql` is prepared under on this connection.
        const std::string& Prepared(const std::string& sql);
        // The connection failed: it is closed instead of going back.
        void Discard() { m_discard = true; }

    private:
        PostgresPool& m_pool;
        std::unique_ptr<Entry> m_entry;
        bool m_discard = false;
    };
    Lease Acquire();
    // Closes every connection not in use: one broke, so the server may have
    // restarted and the others are broken too.
    void DiscardIdle();

    std::size_t size() const { return m_size; }
    // Run with the backend's process id before each write's COMMIT, for tests
    // that break a connection at that moment. Set before the pool is used.
    void SetBeforeCommit(std::function<void(int)> hook) { m_beforeCommit = std::move(hook); }
    const std::function<void(int)>& beforeCommit() const { return m_beforeCommit; }
    // The connection string the pool was made with.
    const std::string& connection() const { return m_connection; }
    // The SQL of every statement prepared on a connection not in use, each
    // once, for checking how PostgreSQL plans them.
    std::vector<std::string> PreparedStatements();

private:
    void Release(std::unique_ptr<Entry> entry, bool discard);
    std::unique_ptr<Entry> Open();

    std::string m_connection;
    std::size_t m_size;
    std::mutex m_mutex;
    std::condition_variable m_returned;
    std::vector<std::unique_ptr<Entry>> m_idle;
    std::size_t m_open = 0;
    std::function<void(int)> m_beforeCommit;
};

} // namespace harvo::server
