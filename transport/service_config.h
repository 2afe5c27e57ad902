#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

namespace harvo {

// Largest answer the client accepts. Parsed trees of larger answers would not
// fit the handheld's memory; the exchange stops reading beyond it.
inline constexpr std::size_t kMaxAnswerBytes = std::size_t{64} * 1024 * 1024;

// How the client reaches the service. The defaults are the handheld's; tests
// shorten the time-outs and the answer limit.
struct ServiceConfig {
    // Reachability check, connection and the empty probe.
    std::chrono::milliseconds connectTimeout{20000};
    // The real request, from sending to the end of the answer.
    std::chrono::milliseconds requestTimeout{300000};
    // Scheme and host that start the namespaces of the header and requests.
    std::string namespaceBase{"http://harvo.org"};
    std::size_t maxAnswerBytes{kMaxAnswerBytes};
    // Called every few milliseconds on the waiting thread while a step of
    // the exchange runs, so the window can repaint; it must not start another
    // exchange or let the operator's input through.
    std::function<void()> whileWaiting{};
};

} // namespace harvo
