#pragma once

#include <memory>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "server/connection_limiter.h"
#include "server/server_options.h"
#include "server/service_endpoint.h"

namespace harvo::server {

// Accepts connections and hands each to its own session, turning away those
// beyond the connection limits at once.
class HttpListener final : public std::enable_shared_from_this<HttpListener> {
public:
    // Binds and listens; throws boost::system::system_error when it cannot.
    HttpListener(boost::asio::io_context& context, const ServerOptions& options,
                 const ServiceEndpoint& endpoint);

    boost::asio::ip::tcp::endpoint local_endpoint() const;
    void Start();
    void Stop();

private:
    void Accept();

    boost::asio::io_context& m_context;
    const ServerOptions& m_options;
    const ServiceEndpoint& m_endpoint;
    boost::asio::ip::tcp::acceptor m_acceptor;
    std::shared_ptr<ConnectionLimiter> m_limiter;
};

} // namespace harvo::server
