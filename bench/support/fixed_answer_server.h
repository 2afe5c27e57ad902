#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>

namespace harvo::bench {

// A process of its own on a loopback port that answers every POST with a
// body with one fixed answer (text/xml, UTF-8) and the handheld's empty probe
// with an empty answer, one connection at a time, keep-alive. Its copy of
// the answer is not in the memory of the process under measurement. Ended
// with SIGKILL when the object goes.
class FixedAnswerServer final {
public:
    explicit FixedAnswerServer(const std::string& answer);
    ~FixedAnswerServer();
    FixedAnswerServer(const FixedAnswerServer&) = delete;
    FixedAnswerServer& operator=(const FixedAnswerServer&) = delete;

    std::uint16_t port() const { return m_port; }

private:
    pid_t m_pid = -1;
    std::uint16_t m_port = 0;
};

} // namespace harvo::bench
