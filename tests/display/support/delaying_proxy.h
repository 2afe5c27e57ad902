#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace harvo::display {

// A TCP relay on 127.0.0.1 between the handheld and harvo-server that holds
// every byte of the server's answers for a while before passing it on, as a
// slow warehouse network does; requests go through at once. It counts the
// requests it relayed (each HTTP request line it saw), so a test can tell
// whether the handheld sent anything meanwhile. A connection it cannot make to
// the server, which the test may have stopped, is closed at once.
class DelayingProxy final {
public:
    DelayingProxy(std::uint16_t serverPort, std::chrono::milliseconds delay);
    DelayingProxy(const DelayingProxy&) = delete;
    DelayingProxy& operator=(const DelayingProxy&) = delete;
    ~DelayingProxy();

    std::uint16_t port() const { return m_port; }
    // Requests relayed to the server so far.
    int requests() const { return m_requests.load(); }

private:
    void Accept();
    void Relay(int client);

    std::uint16_t m_serverPort;
    std::chrono::milliseconds m_delay;
    int m_listener = -1;
    int m_stopPipe[2] = {-1, -1};
    std::uint16_t m_port = 0;
    std::atomic<int> m_requests{0};
    std::vector<std::thread> m_threads;
    std::thread m_acceptor;
};

} // namespace harvo::display
