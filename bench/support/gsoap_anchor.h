#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

struct soap;

namespace harvo::bench {

// A gSOAP server of processRequest on a loopback port, answering every call
// with one fixed return value, served from its own thread. The anchor the
// handheld's service call is measured against.
class GsoapServer final {
public:
    explicit GsoapServer(std::string returnValue);
    ~GsoapServer();
    GsoapServer(const GsoapServer&) = delete;
    GsoapServer& operator=(const GsoapServer&) = delete;

    std::string url() const;
    const std::string& returnValue() const { return m_returnValue; }

private:
    void Serve();

    std::string m_returnValue;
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
