#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace harvo::bench {

// A program started with extra environment variables; ended with SIGTERM and
// reaped when the object goes.
class ChildProcess final {
public:
    ChildProcess(const std::vector<std::string>& arguments,
                 const std::vector<std::string>& environment);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
};

} // namespace harvo::bench
