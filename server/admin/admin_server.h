#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "server/admin/admin_logins.h"
#include "server/admin/admin_password.h"
#include "server/admin/admin_site.h"

namespace harvo::server {

class SqliteStore;

// The supervisor's page on an address of its own, beside the service: its
// own threads, its own connection cap. Off unless harvo-server is started
// with --admin; it refuses to start while no admin password is set.
class AdminServer final {
public:
    static constexpr int kMaxConnections = 64;

    // Binds at once; throws when it cannot or no password is set.
    AdminServer(const std::string& host, std::uint16_t port, SqliteStore& store,
                AdminPassword password, std::ostream& log);
    AdminServer(const AdminServer&) = delete;
    AdminServer& operator=(const AdminServer&) = delete;
    ~AdminServer();

    std::string address() const;
    // Serves on two threads of its own until Stop.
    void Start();
    void Stop();

private:
    void Accept();

    AdminLogins m_logins;
    AdminSite m_site;
    boost::asio::io_context m_context;
    boost::asio::ip::tcp::acceptor m_acceptor;
    std::shared_ptr<std::atomic<int>> m_open = std::make_shared<std::atomic<int>>(0);
    std::vector<std::thread> m_threads;
};

} // namespace harvo::server
