#include "server/http/http_listener.h"

#include <cerrno>
#include <sstream>
#include <string_view>

#include <boost/asio/dispatch.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/http/field.hpp>
#include <boost/beast/http/write.hpp>

#include "server/http/http_session.h"

namespace harvo::server {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

constexpr std::chrono::milliseconds kAcceptPause{100};
// Connections taken at most in one turn of the accept loop.
constexpr int kAcceptBurst = 64;

// No descriptor or no memory for another socket: accepting again at once
// fails again at once.
bool OutOfResources(const boost::system::error_code& error) {
    if (error.category() != boost::system::system_category()) {
        return false;
    }
    const int value = error.value();
    return value == EMFILE || value == ENFILE || value == ENOBUFS || value == ENOMEM;
}

// Tells a refused client to come back, where its socket takes the answer at
// once; the accept loop never waits for a refused client.
void RefuseBusy(tcp::socket& socket, std::string_view answer) {
    boost::system::error_code ignored;
    socket.non_blocking(true, ignored);
    if (!ignored) {
        socket.write_some(asio::buffer(answer.data(), answer.size()), ignored);
    }
    socket.shutdown(tcp::socket::shutdown_send, ignored);
    socket.close(ignored);
}

std::string BusyAnswer(const HttpHandler& handler) {
    HttpResponse response = handler.Refusal(boost::beast::http::status::service_unavailable);
    response.set(boost::beast::http::field::retry_after, "1");
    response.keep_alive(false);
    response.prepare_payload();
    std::ostringstream text;
    text << response;
    return text.str();
}

} // namespace

HttpListener::HttpListener(asio::io_context& accepting, std::vector<asio::io_context*> serving,
                           const ServerOptions& options, const HttpHandler& handler)
    : m_contexts(std::move(serving)), m_options(options), m_handler(handler),
      m_busyAnswer(BusyAnswer(handler)), m_acceptor(asio::make_strand(accepting)),
      m_limiter(std::make_shared<ConnectionLimiter>(options.maxConnections,
                                                    options.maxConnectionsPerClient)),
      m_pause(m_acceptor.get_executor()) {
    const tcp::endpoint where(asio::ip::make_address(options.listenHost), options.listenPort);
    m_acceptor.open(where.protocol());
    m_acceptor.set_option(asio::socket_base::reuse_address(true));
    m_acceptor.bind(where);
    m_acceptor.listen(asio::socket_base::max_listen_connections);
    // Accepts in a burst find the backlog empty instead of waiting for it.
    m_acceptor.non_blocking(true);
}

tcp::endpoint HttpListener::local_endpoint() const {
    return m_acceptor.local_endpoint();
}

void HttpListener::Start() {
    asio::dispatch(m_acceptor.get_executor(), [self = shared_from_this()] { self->Accept(); });
}

void HttpListener::Stop() {
    asio::dispatch(m_acceptor.get_executor(), [self = shared_from_this()] {
        boost::system::error_code ignored;
        self->m_acceptor.close(ignored);
        self->m_pause.cancel();
    });
}

void HttpListener::Accept() {
    asio::io_context& serving = *m_contexts[m_next];
    m_next = (m_next + 1) % m_contexts.size();
    m_acceptor.async_accept(
        serving, [self = shared_from_this()](boost::system::error_code error, tcp::socket socket) {
            self->OnAccepted(error, std::move(socket));
        });
}

void HttpListener::OnAccepted(boost::system::error_code error, tcp::socket socket) {
    if (error == asio::error::operation_aborted || !m_acceptor.is_open()) {
        return;
    }
    if (OutOfResources(error)) {
        // The waiting connection stays in the backlog; accepting again at
        // once would fail again at once. Ending connections frees
        // descriptors, so try again shortly.
        m_pause.expires_after(kAcceptPause);
        m_pause.async_wait([self = shared_from_this()](boost::system::error_code waited) {
            if (!waited) {
                self->Accept();
            }
        });
        return;
    }
    if (!error) {
        Admit(std::move(socket));
        // Takes the connections already waiting in the same turn: a burst of
        // clients is not accepted one wake-up at a time.
        for (int taken = 0; taken < kAcceptBurst; ++taken) {
            tcp::socket next(*m_contexts[m_next]);
            boost::system::error_code failed;
            m_acceptor.accept(next, failed);
            if (failed) {
                // None waiting (or an error the next accept meets again).
                break;
            }
            m_next = (m_next + 1) % m_contexts.size();
            Admit(std::move(next));
        }
    }
    Accept();
}

void HttpListener::Admit(tcp::socket socket) {
    boost::system::error_code ignored;
    const auto remote = socket.remote_endpoint(ignored);
    auto ticket = ignored ? nullptr : m_limiter->TryAdmit(remote.address().to_string());
    if (ticket) {
        std::make_shared<HttpSession>(std::move(socket), m_options, m_handler, std::move(ticket))
            ->Start();
    } else {
        RefuseBusy(socket, m_busyAnswer);
    }
}

} // namespace harvo::server
