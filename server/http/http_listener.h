#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include "server/http/connection_limiter.h"
#include "server/http/http_handler.h"
#include "server/http/server_options.h"

namespace harvo::server {

// Accepts connections and hands each to its own session, turning away those
// beyond the connection limits at once. Sessions go round the serving
// contexts, each run by one thread, so a connection is served start to finish
// on one thread and many connections spread over all of them. Accepting has a
// context of its own, so new connections never queue behind requests. When the process runs out of
// file descriptors (or memory for sockets) it pauses accepting for a moment instead of retrying at
// once, so it never spins, and carries on when they are free again.
class HttpListener final : public std::enable_shared_from_this<HttpListener> {
public:
    // Binds and listens; throws boost::system::system_error when it cannot.
    // Accepts on `accepting` and serves on `serving`.
    HttpListener(boost::asio::io_context& accepting, std::vector<boost::asio::io_context*> serving,
                 const ServerOptions& options, const HttpHandler& handler);

    boost::asio::ip::tcp::endpoint local_endpoint() const;
    void Start();
    void Stop();

private:
    void Accept();
    void OnAccepted(boost::system::error_code error, boost::asio::ip::tcp::socket socket);
    // Gives the connection a session, or turns it away.
    void Admit(boost::asio::ip::tcp::socket socket);

    std::vector<boost::asio::io_context*> m_contexts;
    std::size_t m_next = 0;
    const ServerOptions& m_options;
    const HttpHandler& m_handler;
    // The answer to a connection beyond the limits, written whole at once.
    std::string m_busyAnswer;
    boost::asio::ip::tcp::acceptor m_acceptor;
    std::shared_ptr<ConnectionLimiter> m_limiter;
    boost::asio::steady_timer m_pause;
};

} // namespace harvo::server
