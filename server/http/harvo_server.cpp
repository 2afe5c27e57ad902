/*
 * Runs the service with one io_context per thread: the front one accepts and takes signals, the
 * others serve connections. The constructor chains operations, runner, endpoint, handler and
 * listener, each built on the one before. Run starts a helper for each serving context and serves
 * the front one itself. Stop goes through the front context and stops them all, after which Run
 * joins the helpers and drains the runner.
 */
#include "server/http/harvo_server.h"

#include <algorithm>
#include <exception>
#include <thread>

#include <boost/asio/post.hpp>

#include "server/http/http_listener.h"
#include "server/service/operation_runner.h"
#include "server/warehouse/warehouse_store.h"

namespace harvo::server {

namespace {

// Makes one context more than there are serving threads, and at least two: 4 threads give 5, 0
// give 2. The listener picks serving contexts modulo their number, so there must be at least one.
std::vector<std::unique_ptr<boost::asio::io_context>> MakeContexts(unsigned threads) {
    std::vector<std::unique_ptr<boost::asio::io_context>> contexts;
    for (unsigned i = 0; i <= std::max(threads, 1u); ++i) {
        // One thread runs each.
        contexts.push_back(std::make_unique<boost::asio::io_context>(1));
    }
    return contexts;
}

} // namespace

HarvoServer::HarvoServer(ServerOptions options, WarehouseStore& store, std::ostream& log)
    : m_options(std::move(options)), m_log(log),
      m_operations(store, m_options.namespaceBase, m_options.repeatWindow),
      m_contexts(MakeContexts(m_options.threads)), m_signals(*m_contexts.front()) {
    std::vector<boost::asio::io_context*> serving;
    for (const auto& context : m_contexts) {
        if (context != m_contexts.front()) {
            serving.push_back(context.get());
        }
        // Without the guard run() would return at once on a serving context that has no connection
        // yet, and its thread would end.
        m_work.push_back(boost::asio::make_work_guard(*context));
    }
    // Reads that met a lock (rare: a small pool), or every request of a
    // store that cannot answer without waiting (as many as serve).
    m_runner = std::make_unique<OperationRunner>(
        m_operations, store, store.AnswersWithoutWaiting() ? 2u : std::max(m_options.threads, 2u));
    m_endpoint = std::make_unique<ServiceEndpoint>(*m_runner, m_log);
    m_handler = std::make_unique<ServiceHandler>(*m_endpoint);
    m_listener = std::make_shared<HttpListener>(*m_contexts.front(), std::move(serving), m_options,
                                                *m_handler);
    // Needs the bound listener, because address() reads the endpoint from it.
    m_endpoint->setDefaultAddress(address());
    m_endpoint->setPublicAddress(m_options.wsdlAddress);
}

// Drained before any member goes: the endpoint is declared after the runner and would otherwise be
// destroyed while requests still run.
HarvoServer::~HarvoServer() {
    // Requests still at the store post their answers to the contexts.
    m_runner->Drain();
}

std::uint16_t HarvoServer::port() const {
    return m_listener->local_endpoint().port();
}

std::string HarvoServer::address() const {
    const auto endpoint = m_listener->local_endpoint();
    const std::string host = endpoint.address().to_string();
    const std::string shown = endpoint.address().is_v6() ? "[" + host + "]" : host;
    return shown + ":" + std::to_string(endpoint.port());
}

void HarvoServer::HandleStopSignals() {
    // Run calls this again when it was called earlier; the flag keeps a second wait from being
    // started.
    if (m_handlingSignals) {
        return;
    }
    m_handlingSignals = true;
    m_signals.add(SIGINT);
    m_signals.add(SIGTERM);
    // The cancel in Stop completes this wait with an error, so Stop is not called a second time.
    m_signals.async_wait([this](const boost::system::error_code& error, int) {
        if (!error) {
            Stop();
        }
    });
}

void HarvoServer::Run(StopSignals signals) {
    if (signals == StopSignals::Handle) {
        HandleStopSignals();
    }
    m_listener->Start();
    std::vector<std::thread> helpers;
    // Starts at 1 because the front context runs on the caller's thread below.
    for (std::size_t i = 1; i < m_contexts.size(); ++i) {
        helpers.emplace_back([this, i] { Serve(*m_contexts[i]); });
    }
    Serve(*m_contexts.front());
    for (std::thread& helper : helpers) {
        helper.join();
    }
    m_runner->Drain();
}

// Only one thread runs each context, so the handlers of one context never overlap. The work guards
// keep run() going until stop(), so the return below means the server is stopping.
void HarvoServer::Serve(boost::asio::io_context& context) {
    for (;;) {
        try {
            context.run();
            return;
        } catch (const std::exception& error) {
            // A handler that throws ends its own connection only (its state
            // goes with it); the service goes on.
            m_log.Write("-", "", "connection", std::string("aborted: ") + error.what(), {});
        }
    }
}

// Posted to the front context, so a call before Run is kept until Run serves it.
void HarvoServer::Stop() {
    boost::asio::post(*m_contexts.front(), [this] {
        m_listener->Stop();
        boost::system::error_code ignored;
        m_signals.cancel(ignored);
        for (const auto& context : m_contexts) {
            context->stop();
        }
    });
}

} // namespace harvo::server
