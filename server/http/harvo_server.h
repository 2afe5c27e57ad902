#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>

#include "server/http/server_options.h"
#include "server/http/service_handler.h"
#include "server/service/request_log.h"
#include "server/service/service_endpoint.h"
#include "server/service/service_operations.h"

namespace harvo::server {

class HttpListener;
class OperationRunner;
class WarehouseStore;

enum class StopSignals { Handle, Ignore };

// The whole service on one address: listener, sessions and operations over a
// store, run by a pool of threads until Stop (or SIGINT/SIGTERM). Each thread
// serving connections runs a context of its own, and one more accepts; no
// network thread waits for the database (the OperationRunner sees to that).
class HarvoServer final {
public:
    // Binds at once, so the port is known before Run; throws when it cannot.
    HarvoServer(ServerOptions options, WarehouseStore& store, std::ostream& log);
    ~HarvoServer();

    std::uint16_t port() const;
    // "HOST:PORT" of the bound address, an IPv6 host in brackets.
    std::string address() const;

    // From now on SIGINT and SIGTERM stop the server cleanly (Run returns
    // once it runs); one that came before Run is kept for it. Called before
    // the address is announced, so a signal sent on seeing it is never lost
    // to the default action.
    void HandleStopSignals();
    // Serves on `options.threads` threads and accepts on the caller's, until
    // Stop.
    void Run(StopSignals signals);
    // Stops accepting and ends Run once the running handlers are done; may be
    // called from any thread, also before Run.
    void Stop();
    // Waits until every request's log line so far is written.
    void FlushLog() { m_log.Flush(); }

private:
    using WorkGuard = boost::asio::executor_work_guard<boost::asio::io_context::executor_type>;

    void Serve(boost::asio::io_context& context);

    ServerOptions m_options;
    RequestLog m_log;
    ServiceOperations m_operations;
    // Accepting and signals, then one per serving thread.
    std::vector<std::unique_ptr<boost::asio::io_context>> m_contexts;
    std::vector<WorkGuard> m_work;
    // Declared after the contexts: it waits, when it goes, for the requests
    // still running, whose answers are posted to them.
    std::unique_ptr<OperationRunner> m_runner;
    std::unique_ptr<ServiceEndpoint> m_endpoint;
    std::unique_ptr<ServiceHandler> m_handler;
    std::shared_ptr<HttpListener> m_listener;
    boost::asio::signal_set m_signals;
    bool m_handlingSignals = false;
};

} // namespace harvo::server
