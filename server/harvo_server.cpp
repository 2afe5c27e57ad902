/*
 * Runs the service on one io_context shared by a pool of threads. The constructor builds the
 * endpoint over the operations, then the listener over the endpoint. Run starts the listener and
 * serves on the caller's thread and its helpers until Stop stops the shared context, which ends
 * the loop in each of them.
 */
#include "server/harvo_server.h"

#include <exception>
#include <thread>
#include <vector>

#include <boost/asio/post.hpp>

#include "server/http_listener.h"

namespace harvo::server {

HarvoServer::HarvoServer(ServerOptions options, WarehouseStore& store, std::ostream& log)
    : m_options(std::move(options)), m_log(log),
      m_operations(store, m_options.namespaceBase, m_options.repeatWindow),
      m_context(static_cast<int>(m_options.threads)), m_signals(m_context) {
    m_endpoint = std::make_unique<ServiceEndpoint>(m_operations, m_log);
    m_listener = std::make_shared<HttpListener>(m_context, m_options, *m_endpoint);
    // address() asks the listener for its endpoint, so this must come after m_listener is set.
    m_endpoint->setDefaultAddress(address());
}

HarvoServer::~HarvoServer() = default;

std::uint16_t HarvoServer::port() const {
    return m_listener->local_endpoint().port();
}

std::string HarvoServer::address() const {
    const auto endpoint = m_listener->local_endpoint();
    const std::string host = endpoint.address().to_string();
    const std::string shown = endpoint.address().is_v6() ? "[" + host + "]" : host;
    return shown + ":" + std::to_string(endpoint.port());
}

void HarvoServer::Run(StopSignals signals) {
    if (signals == StopSignals::Handle) {
        m_signals.add(SIGINT);
        m_signals.add(SIGTERM);
        m_signals.async_wait([this](const boost::system::error_code& error, int) {
            if (!error) {
                Stop();
            }
        });
    }
    m_listener->Start();
    std::vector<std::thread> helpers;
    // Counts from 1 because the caller's thread serves too: 4 threads mean 3 helpers, 0 or 1 mean
    // none.
    for (unsigned i = 1; i < m_options.threads; ++i) {
        helpers.emplace_back([this] { Serve(); });
    }
    Serve();
    for (std::thread& helper : helpers) {
        helper.join();
    }
}

// After a handler's exception run() may be entered again without a restart; a normal return ends
// the loop.
void HarvoServer::Serve() {
    for (;;) {
        try {
            m_context.run();
            return;
        } catch (const std::exception& error) {
            // A handler that throws ends its own connection only (its state
            // goes with it); the service goes on.
            m_log.Write("-", "", "connection", std::string("aborted: ") + error.what(), {});
        }
    }
}

// Posted, so a call before Run waits in the queue until Run serves the context.
void HarvoServer::Stop() {
    boost::asio::post(m_context, [this] {
        m_listener->Stop();
        boost::system::error_code ignored;
        m_signals.cancel(ignored);
        m_context.stop();
    });
}

} // namespace harvo::server
