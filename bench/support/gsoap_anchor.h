#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

struct soap;

namespace harvo::bench {

// A gSOAP server of processRequest on a loopback port, answering every call
// with one fixed return value, served from its own thread: one connection at
// a time, accepted from a backlog of SOMAXCONN (as harvo-server's). The
// anchor the handheld's service call and harvo-server are measured against.
class GsoapServer final {
public:
    enum class Connections {
        // As gSOAP servers are deployed: each connection ends after its
        // request, whatever the client asked for.
        OneRequestEach,
        // The connection stays open for the client's next request; the
        // server serves no other connection meanwhile.
        KeepAlive,
    };
    explicit GsoapServer(std::string returnValue,
                         Connections connections = Connections::OneRequestEach);
    ~GsoapServer();
    GsoapServer(const GsoapServer&) = delete;
    GsoapServer& operator=(const GsoapServer&) = delete;

    std::string url() const;
    const std::string& returnValue() const { return m_returnValue; }
    // What the server does, for a benchmark's output.
    std::string Describe() const;

private:
    void Serve();

    std::string m_returnValue;
    Connections m_connections;
    soap* m_soap = nullptr;
    std::uint16_t m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
};

// One gSOAP client call of processRequest on a fresh connection: true when the
// call succeeded; the return value is left in `returnValue`.
bool GsoapCall(const std::string& url, const std::string& header, const std::string& body,
               std::string& returnValue);

} // namespace harvo::bench
