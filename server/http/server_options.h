#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "server/warehouse/request_limits.h"

namespace harvo::server {

// Settings of one harvo-server run. The defaults are safe for a plant network:
// loopback only, bounded sizes, a deadline for every request.
struct ServerOptions {
    static unsigned DefaultThreads() {
        const unsigned cores = std::thread::hardware_concurrency();
        return cores == 0 ? 4 : std::min(cores, 256u);
    }

    std::string databasePath;
    std::string listenHost = "127.0.0.1";
    std::uint16_t listenPort = 8080;
    bool demo = false;
    // Threads serving connections: one per core, so many connections use
    // them all.
    unsigned threads = DefaultThreads();
    // Sizes and counts a request must keep to.
    RequestLimits limits;
    // Time for a whole request, from its first byte to its last: a slow
    // sender cannot hold a connection by dripping bytes.
    std::chrono::milliseconds requestTimeout{30000};
    // Time for a request's head, from its first byte: a connection that
    // drips its head gives its place up long before the whole deadline.
    std::chrono::milliseconds headTimeout{10000};
    // Least rate of a body in bytes a second, after a start as long as the
    // head's time: a body that falls below it is cut off.
    std::size_t minBodyRate = 1024;
    // Time a connection may wait for the first byte of a request, the next
    // one on a kept-alive connection too. While it waits, the connection also
    // gives way to a new one when all connections are taken.
    std::chrono::milliseconds idleTimeout{5000};
    std::chrono::milliseconds writeTimeout{30000};
    // How long a write whose answer was not delivered is answered again
    // instead of applied when the device sends it again.
    std::chrono::milliseconds repeatWindow{300000};
    std::size_t maxConnections = 512;
    // Busy connections per client address: those waiting for their next
    // request do not count, so handhelds behind one address are not refused.
    std::size_t maxConnectionsPerClient = 64;
    std::string namespaceBase;
    // HOST:PORT the WSDL names (--wsdl-address); empty: the address each
    // connection reached.
    std::string wsdlAddress;
    // When set: write the sheet of codes to scan to this file and exit.
    std::string sheetPath;

    // Parses the command line; an error text on failure, "help" for --help,
    // "version" for --version.
    static std::optional<std::string> Parse(const std::vector<std::string>& arguments,
                                            ServerOptions& options);
    static std::string Usage();
};

} // namespace harvo::server
