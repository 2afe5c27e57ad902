#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>

#include "server/request_log.h"
#include "server/server_options.h"
#include "server/service_endpoint.h"
#include "server/service_operations.h"

namespace harvo::server {

class HttpListener;
class WarehouseStore;

enum class StopSignals { Handle, Ignore };

// The whole service on one address: listener, sessions and operations over a
// store, run by a pool of threads until Stop (or SIGINT/SIGTERM).
class HarvoServer final {
public:
    // Binds at once, so the port is known before Run; throws when it cannot.
    HarvoServer(ServerOptions options, WarehouseStore& store, std::ostream& log);
    ~HarvoServer();

    std::uint16_t port() const;
    // "HOST:PORT" of the bound address, an IPv6 host in brackets.
    std::string address() const;

    // Serves on `options.threads` threads, the caller's included, until Stop.
    void Run(StopSignals signals);
    // Stops accepting and ends Run once the running handlers are done; may be
    // called from any thread, also before Run.
    void Stop();

private:
    void Serve();

    ServerOptions m_options;
    RequestLog m_log;
    ServiceOperations m_operations;
    std::unique_ptr<ServiceEndpoint> m_endpoint;
    boost::asio::io_context m_context;
    std::shared_ptr<HttpListener> m_listener;
    boost::asio::signal_set m_signals;
};

} // namespace harvo::server
