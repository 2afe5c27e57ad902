/*
 * Runs both ends of a gSOAP call: a server that accepts and serves on a thread of its own, and a
 * one-shot client. The constructor binds, learns its port and starts the thread last; from then on
 * the soap context belongs to that thread until the destructor has joined it. The answer reaches
 * the service operation through the context's user pointer.
 */
#include "support/gsoap_anchor.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

#include "ZEV.nsmap"
#include "soapH.h"

// The service operation of the gSOAP anchor server: the fixed answer it was
// given.
int ns__processRequest(soap* soap, std::string, std::string, std::string& returnValue) {
    returnValue = *static_cast<const std::string*>(soap->user);
    return SOAP_OK;
}

namespace harvo::bench {

GsoapServer::GsoapServer(std::string returnValue, Connections connections)
    : m_returnValue(std::move(returnValue)), m_connections(connections) {
    m_soap = connections == Connections::KeepAlive ? soap_new1(SOAP_IO_KEEPALIVE) : soap_new();
    // ns__processRequest reads the answer through this pointer, so m_returnValue must outlive the
    // thread and stay unchanged while it runs.
    m_soap->user = &m_returnValue;
    m_soap->bind_flags = SO_REUSEADDR;
    if (!soap_valid_socket(soap_bind(m_soap, "127.0.0.1", 0, SOMAXCONN))) {
        throw std::runtime_error("gSOAP server cannot bind");
    }
    // Bound to port 0, the socket got a free port from the kernel; only getsockname tells which.
    sockaddr_in address{};
    socklen_t length = sizeof address;
    getsockname(m_soap->master, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { Serve(); });
}

GsoapServer::~GsoapServer() {
    // A connection after the flag is set ends the loop of Serve.
    m_stopping = true;
    // The thread may be blocked in soap_accept, where it cannot see the flag. It takes this
    // connection only after soap_serve has returned for the one before.
    const int wake = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(m_port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(wake, reinterpret_cast<sockaddr*>(&address), sizeof address);
    m_thread.join();
    ::close(wake);
    // Only after the join, since Serve uses the same context. Objects and data go before the
    // context that owns them.
    soap_destroy(m_soap);
    soap_end(m_soap);
    soap_free(m_soap);
}

std::string GsoapServer::url() const {
    return "http://127.0.0.1:" + std::to_string(m_port) + "/";
}

std::string GsoapServer::Describe() const {
    return std::string("gSOAP server, 1 thread serving one connection at a time, backlog "
                       "SOMAXCONN, ") +
           (m_connections == Connections::KeepAlive ? "keep-alive" : "one request per connection");
}

void GsoapServer::Serve() {
    for (;;) {
        if (!soap_valid_socket(soap_accept(m_soap)) || m_stopping) {
            return;
        }
        soap_serve(m_soap);
        // Frees what the request allocated in the context, which would otherwise grow with each
        // connection.
        soap_destroy(m_soap);
        soap_end(m_soap);
    }
}

bool GsoapCall(const std::string& url, const std::string& header, const std::string& body,
               std::string& returnValue) {
    soap* client = soap_new();
    const bool ok = soap_call_ns__processRequest(client, url.c_str(), "processRequest", header,
                                                 body, returnValue) == SOAP_OK;
    soap_destroy(client);
    soap_end(client);
    soap_free(client);
    return ok;
}

} // namespace harvo::bench
