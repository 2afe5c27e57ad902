#include "server/admin/admin_server.h"

#include <stdexcept>

#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>

#include "server/admin/admin_connection.h"

namespace harvo::server {

namespace {

AdminPassword Checked(AdminPassword password) {
    if (!password.IsSet()) {
        throw std::runtime_error("no admin password is set (" + password.file().string() +
                                 "): set one with harvo-server --db FILE --set-admin-password");
    }
    return password;
}

} // namespace

AdminServer::AdminServer(const std::string& host, std::uint16_t port, SqliteStore& store,
                         AdminPassword password, std::ostream& log)
    : m_logins(Checked(std::move(password))), m_site(store, m_logins, log), m_context(2),
      m_acceptor(m_context) {
    const boost::asio::ip::tcp::endpoint endpoint(boost::asio::ip::make_address(host), port);
    m_acceptor.open(endpoint.protocol());
    m_acceptor.set_option(boost::asio::socket_base::reuse_address(true));
    m_acceptor.bind(endpoint);
    m_acceptor.listen();
}

AdminServer::~AdminServer() {
    Stop();
}

std::string AdminServer::address() const {
    const auto endpoint = m_acceptor.local_endpoint();
    const std::string host = endpoint.address().to_string();
    return (endpoint.address().is_v6() ? "[" + host + "]" : host) + ":" +
           std::to_string(endpoint.port());
}

void AdminServer::Start() {
    Accept();
    for (int i = 0; i < 2; ++i) {
        m_threads.emplace_back([this] { m_context.run(); });
    }
}

void AdminServer::Stop() {
    if (m_threads.empty()) {
        return;
    }
    boost::asio::post(m_context, [this] {
        boost::system::error_code ignored;
        m_acceptor.close(ignored);
        m_context.stop();
    });
    for (std::thread& thread : m_threads) {
        thread.join();
    }
    m_threads.clear();
}

void AdminServer::Accept() {
    m_acceptor.async_accept(
        boost::asio::make_strand(m_context),
        [this](boost::system::error_code error, boost::asio::ip::tcp::socket socket) {
            if (error == boost::asio::error::operation_aborted) {
                return;
            }
            if (!error) {
                if (++*m_open > kMaxConnections) {
                    --*m_open;
                    boost::system::error_code ignored;
                    socket.close(ignored);
                } else {
                    std::make_shared<AdminConnection>(std::move(socket), m_site, m_open)->Start();
                }
            }
            Accept();
        });
}

} // namespace harvo::server
