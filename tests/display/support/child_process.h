#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace harvo::display {

// A program the test runs: started with its standard input from /dev/null
// and its output in a log file, ended (SIGTERM, then waited for) when the
// object goes. The kernel ends it too when the test process dies, so a test
// killed at its time-out leaves no display or client behind.
class ChildProcess final {
public:
    struct Options {
        std::vector<std::string> arguments;
        // The whole environment; empty for the test's own.
        std::vector<std::string> environment;
        std::filesystem::path log;
        // A descriptor the child keeps open (Xvfb's -displayfd), or -1.
        int inheritedFd = -1;
        // Standard output to a pipe the test reads with ReadLine rather than
        // to the log; standard error still goes to the log.
        bool captureOutput = false;
    };

    explicit ChildProcess(const Options& options);
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    pid_t pid() const { return m_pid; }
    bool running() const { return m_pid > 0; }
    // The exit status once the child has ended by itself, without waiting.
    std::optional<int> Poll();
    void Stop();

    // The next line of the captured standard output, without its newline;
    // nothing when the child closed it or the time ran out.
    std::optional<std::string> ReadLine(std::chrono::milliseconds timeout);

private:
    pid_t m_pid = -1;
    // Kept open while the child runs, so that a later write of the child to
    // its standard output never meets a closed pipe.
    int m_output = -1;
};

} // namespace harvo::display
