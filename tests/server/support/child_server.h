#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace harvo::server::testing {

// The built harvo-server executable run as a child process on 127.0.0.1 and an
// ephemeral port. The constructor returns once the child has printed the
// address it listens on (its first line on standard output); its standard
// error goes to `logFile`.
class ChildServer final {
public:
    // `maxOpenFiles`, when given, is the child's limit of file descriptors.
    ChildServer(const std::vector<std::string>& arguments, const std::filesystem::path& logFile,
                std::optional<unsigned> maxOpenFiles = std::nullopt);
    // The same with another executable, an installed one for instance.
    ChildServer(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                const std::filesystem::path& logFile,
                std::optional<unsigned> maxOpenFiles = std::nullopt);
    ChildServer(const ChildServer&) = delete;
    ChildServer& operator=(const ChildServer&) = delete;
    // Kills the child if it still runs.
    ~ChildServer();

    std::uint16_t port() const { return m_port; }
    const std::string& firstLine() const { return m_firstLine; }
    pid_t pid() const { return m_pid; }

    // Sends the signal and waits for the child to end; its wait status.
    int Signal(int signal);

    static std::filesystem::path Executable();

private:
    pid_t m_pid = -1;
    std::uint16_t m_port = 0;
    std::string m_firstLine;
    // Kept open while the child runs, so a later write of the child to its
    // standard output never meets a closed pipe.
    std::FILE* m_output = nullptr;
};

} // namespace harvo::server::testing
