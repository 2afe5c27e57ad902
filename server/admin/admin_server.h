#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include "server/admin/admin_handler.h"
#include "server/admin/admin_logins.h"
#include "server/admin/admin_password.h"
#include "server/admin/admin_site.h"
#include "server/http/server_options.h"

namespace harvo::server {

class HttpListener;
class SqliteStore;

// The supervisor's page on an address of its own, beside the service: the
// same HTTP front as the service (its reader and limits, deadlines, fair
// shares of the connections), with its own threads, its own connection caps
// and a body limit of its own for uploads. Off unless harvo-server is started
// with --admin; it refuses to start while no admin password is set.
class AdminServer final {
public:
    static constexpr std::size_t kMaxConnections = 64;
    static constexpr std::size_t kMaxConnectionsPerClient = 16;
    // An upload arrives as a form field, percent-encoded.
    static constexpr std::size_t kMaxBodyBytes = 64 * 1024 * 1024;
    static constexpr std::chrono::seconds kRequestTimeout{120};
    static constexpr std::chrono::seconds kHeadTimeout{10};

    struct Settings {
        std::string host;
        std::uint16_t port = 0;
        // Served behind TLS: the session cookie is marked Secure.
        bool secureCookie = false;
    };

    // Binds at once; throws when it cannot or no password is set.
    AdminServer(const Settings& settings, SqliteStore& store, AdminPassword password,
                std::ostream& log);
    AdminServer(const AdminServer&) = delete;
    AdminServer& operator=(const AdminServer&) = delete;
    ~AdminServer();

    std::string address() const;
    // Serves on threads of its own until Stop.
    void Start();
    void Stop();

private:
    using WorkGuard = boost::asio::executor_work_guard<boost::asio::io_context::executor_type>;

    void Serve(boost::asio::io_context& context);

    std::ostream& m_log;
    AdminLogins m_logins;
    AdminSite m_site;
    ServerOptions m_options;
    // Accepting (and the delays of locked logins), then the two serving ones.
    std::vector<std::unique_ptr<boost::asio::io_context>> m_contexts;
    std::vector<WorkGuard> m_work;
    std::unique_ptr<AdminHandler> m_handler;
    std::shared_ptr<HttpListener> m_listener;
    std::vector<std::thread> m_threads;
};

} // namespace harvo::server
