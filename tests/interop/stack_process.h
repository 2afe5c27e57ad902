#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace harvo::interop {

// A program of another SOAP stack run as a child process, its standard output
// read through a pipe and its standard error left to the test's.
class StackProcess final {
public:
    explicit StackProcess(const std::vector<std::string>& command);
    StackProcess(const StackProcess&) = delete;
    StackProcess& operator=(const StackProcess&) = delete;
    // Kills the child if it still runs.
    ~StackProcess();

    // Reads the line "PORT n" a server prints once it listens; 0 when the
    // child ends without one.
    std::uint16_t ReadPort();
    // Reads standard output to its end and waits for the child; its exit
    // status, or -1 when it did not exit normally.
    int RunToEnd(std::string& output);

private:
    pid_t m_pid = -1;
    std::FILE* m_output = nullptr;
};

} // namespace harvo::interop
