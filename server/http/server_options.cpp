#include "server/http/server_options.h"

#include <charconv>
#include <string_view>

#include "wire/service_constants.h"

namespace harvo::server {

namespace {

template <typename Number>
bool ParseNumber(std::string_view text, Number& value, Number minimum) {
    Number parsed{};
    const auto result = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size() ||
        parsed < minimum) {
        return false;
    }
    value = parsed;
    return true;
}

// HOST:PORT, with an IPv6 host in brackets.
bool ParseListen(std::string_view text, ServerOptions& options) {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0) {
        return false;
    }
    std::string_view host = text.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    std::uint16_t port = 0;
    if (!ParseNumber<std::uint16_t>(text.substr(colon + 1), port, 0)) {
        return false;
    }
    options.listenHost = std::string(host);
    options.listenPort = port;
    return true;
}

bool TakesValue(std::string_view argument) {
    constexpr std::string_view kWithValue[] = {
        "--db",
        "--listen",
        "--threads",
        "--max-body",
        "--request-timeout",
        "--head-timeout",
        "--min-body-rate",
        "--idle-timeout",
        "--repeat-window",
        "--max-connections",
        "--max-connections-per-client",
        "--sheet",
        "--namespace-base",
        "--wsdl-address",
    };
    for (const std::string_view option : kWithValue) {
        if (argument == option) {
            return true;
        }
    }
    return false;
}

} // namespace

std::string ServerOptions::Usage() {
    return "Usage: harvo-server --db FILE [--listen HOST:PORT] [--demo] [--threads N]\n"
           "                    [--max-body BYTES] [--request-timeout SECONDS]\n"
           "                    [--head-timeout SECONDS] [--min-body-rate BYTES]\n"
           "                    [--idle-timeout SECONDS] [--repeat-window SECONDS]\n"
           "                    [--max-connections N]\n"
           "                    [--max-connections-per-client N]\n"
           "                    [--namespace-base URI] [--wsdl-address HOST:PORT]\n"
           "       harvo-server --db FILE [--demo] --sheet OUT.html\n"
           "       harvo-server -h | --help | -v | --version\n"
           "\n"
           "  --db FILE        the warehouse database (SQLite); created when missing; or\n"
           "                   postgresql://USER:PASSWORD@HOST:PORT/DATABASE for one\n"
           "                   shared by several servers\n"
           "  --listen H:P     address to serve on (default 127.0.0.1:8080); port 0 picks a\n"
           "                   free port. The first line on standard output names the\n"
           "                   address actually bound: \"listening on HOST:PORT\".\n"
           "  --demo           fill a new database with the demonstration warehouse\n"
           "  --threads N      threads serving connections (default one per core)\n"
           "  --max-body B     largest request body in bytes (default 1048576)\n"
           "  --request-timeout S  deadline for one whole request (default 30)\n"
           "  --head-timeout S deadline for a request's head, from its first byte\n"
           "                   (default 10)\n"
           "  --min-body-rate B  least bytes a second of a request body, after a start\n"
           "                   as long as the head's deadline (default 1024)\n"
           "  --idle-timeout S time a connection may wait for its next request (default 5)\n"
           "  --repeat-window S  how long a write sent again after its answer was lost\n"
           "                   gets that answer instead of being applied (default 300)\n"
           "  --max-connections N  open connections in all (default 512)\n"
           "  --max-connections-per-client N  busy ones per client address; those waiting\n"
           "                   for their next request do not count (default 64)\n"
           "  --namespace-base URI  namespace base of the answer documents\n"
           "  --wsdl-address H:P  the address the WSDL names, for a service reached\n"
           "                   through a proxy (default the address each connection\n"
           "                   reached; never the request's Host header)\n"
           "  --sheet OUT.html write the printable barcode sheet of the warehouse, then exit\n"
           "  -h, --help       show this text and exit\n"
           "  -v, --version    show the version and exit\n";
}

std::optional<std::string> ServerOptions::Parse(const std::vector<std::string>& arguments,
                                                ServerOptions& options) {
    options.namespaceBase = std::string(wire::kDefaultNamespaceBase);
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--help" || argument == "-h") {
            return std::string("help");
        }
        if (argument == "--version" || argument == "-v") {
            return std::string("version");
        }
        if (argument == "--demo") {
            options.demo = true;
            continue;
        }
        if (!TakesValue(argument)) {
            return "unknown option " + argument;
        }
        if (i + 1 >= arguments.size()) {
            return "missing value after " + argument;
        }
        const std::string& value = arguments[++i];
        bool ok = true;
        if (argument == "--db") {
            options.databasePath = value;
        } else if (argument == "--listen") {
            ok = ParseListen(value, options);
        } else if (argument == "--threads") {
            ok = ParseNumber<unsigned>(value, options.threads, 1) && options.threads <= 256;
        } else if (argument == "--max-body") {
            ok = ParseNumber<std::size_t>(value, options.limits.bodyBytes, 1);
        } else if (argument == "--request-timeout") {
            unsigned seconds = 0;
            ok = ParseNumber<unsigned>(value, seconds, 1);
            options.requestTimeout = std::chrono::seconds(seconds);
        } else if (argument == "--head-timeout") {
            unsigned seconds = 0;
            ok = ParseNumber<unsigned>(value, seconds, 1);
            options.headTimeout = std::chrono::seconds(seconds);
        } else if (argument == "--min-body-rate") {
            ok = ParseNumber<std::size_t>(value, options.minBodyRate, 1);
        } else if (argument == "--idle-timeout") {
            unsigned seconds = 0;
            ok = ParseNumber<unsigned>(value, seconds, 1);
            options.idleTimeout = std::chrono::seconds(seconds);
        } else if (argument == "--repeat-window") {
            unsigned seconds = 0;
            ok = ParseNumber<unsigned>(value, seconds, 1);
            options.repeatWindow = std::chrono::seconds(seconds);
        } else if (argument == "--max-connections") {
            ok = ParseNumber<std::size_t>(value, options.maxConnections, 1);
        } else if (argument == "--max-connections-per-client") {
            ok = ParseNumber<std::size_t>(value, options.maxConnectionsPerClient, 1);
        } else if (argument == "--sheet") {
            options.sheetPath = value;
        } else if (argument == "--wsdl-address") {
            ServerOptions parsed;
            ok = ParseListen(value, parsed);
            options.wsdlAddress = value;
        } else if (argument == "--namespace-base") {
            options.namespaceBase = value;
        } else {
            return "unknown option " + argument;
        }
        if (!ok) {
            return "invalid value for " + argument + ": " + value;
        }
    }
    if (options.databasePath.empty()) {
        return std::string("--db FILE is required");
    }
    return std::nullopt;
}

} // namespace harvo::server
