/*
 * Runs an accept loop in which each completed accept either starts a session or closes the socket,
 * then waits for the next connection. Start, Stop and the loop all work on the acceptor's strand,
 * so they never touch it at the same time. Pending handlers hold a shared pointer, so the listener
 * must be owned by one before Start is called.
 */
#include "server/http_listener.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/strand.hpp>

#include "server/http_session.h"

namespace harvo::server {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

HttpListener::HttpListener(asio::io_context& context, const ServerOptions& options,
                           const ServiceEndpoint& endpoint)
    : m_context(context), m_options(options), m_endpoint(endpoint),
      m_acceptor(asio::make_strand(context)),
      m_limiter(std::make_shared<ConnectionLimiter>(options.maxConnections,
                                                    options.maxConnectionsPerClient)) {
    const tcp::endpoint where(asio::ip::make_address(options.listenHost), options.listenPort);
    m_acceptor.open(where.protocol());
    m_acceptor.set_option(asio::socket_base::reuse_address(true));
    m_acceptor.bind(where);
    m_acceptor.listen(asio::socket_base::max_listen_connections);
}

tcp::endpoint HttpListener::local_endpoint() const {
    return m_acceptor.local_endpoint();
}

void HttpListener::Start() {
    asio::dispatch(m_acceptor.get_executor(), [self = shared_from_this()] { self->Accept(); });
}

void HttpListener::Stop() {
    // Closing completes the pending accept with operation_aborted, which ends the loop; sessions
    // already started are not touched.
    asio::dispatch(m_acceptor.get_executor(), [self = shared_from_this()] {
        boost::system::error_code ignored;
        self->m_acceptor.close(ignored);
    });
}

void HttpListener::Accept() {
    m_acceptor.async_accept(
        asio::make_strand(m_context),
        [self = shared_from_this()](boost::system::error_code error, tcp::socket socket) {
            // The open check also catches a connection accepted just before Stop closed the
            // acceptor.
            if (error == asio::error::operation_aborted || !self->m_acceptor.is_open()) {
                return;
            }
            if (!error) {
                boost::system::error_code ignored;
                // Fails when the peer has already gone; without an address there is no ticket, and
                // the socket is closed as if over the limit.
                const auto remote = socket.remote_endpoint(ignored);
                auto ticket =
                    ignored ? nullptr : self->m_limiter->TryAdmit(remote.address().to_string());
                if (ticket) {
                    std::make_shared<HttpSession>(std::move(socket), self->m_options,
                                                  self->m_endpoint, std::move(ticket))
                        ->Start();
                } else {
                    socket.close(ignored);
                }
            }
            self->Accept();
        });
}

} // namespace harvo::server
