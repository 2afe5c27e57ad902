#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace harvo::server::testing {

// nginx on 127.0.0.1 balancing across harvo-server instances on loopback,
// run in the foreground as a child with its configuration, pid file, logs and
// temporary folders in a folder of its own; nothing is written elsewhere. A
// request is passed to the next instance only while no byte of it has reached
// an instance (a refused or failed connect): a write an instance may have
// applied is never sent to a second one. The constructor returns once nginx
// listens; the destructor stops it (also on failure) and removes the folder.
class NginxBalancer final {
public:
    explicit NginxBalancer(const std::vector<std::uint16_t>& instances, int workers = 2);
    NginxBalancer(const NginxBalancer&) = delete;
    NginxBalancer& operator=(const NginxBalancer&) = delete;
    ~NginxBalancer();

    std::uint16_t port() const { return m_port; }
    pid_t pid() const { return m_pid; }
    const std::filesystem::path& folder() const { return m_folder; }

    // The whole configuration for nginx listening on `port` in front of
    // `instances`, its files in `folder`; `asRoot` adds the user its workers
    // switch to.
    static std::string Config(const std::filesystem::path& folder, std::uint16_t port,
                              const std::vector<std::uint16_t>& instances, int workers,
                              bool asRoot);
    static std::filesystem::path Executable();

private:
    // Starts nginx on `port`; false when that port was taken meanwhile.
    bool Start(std::uint16_t port, const std::vector<std::uint16_t>& instances, int workers);
    void Stop();

    std::filesystem::path m_folder;
    std::uint16_t m_port = 0;
    pid_t m_pid = -1;
};

} // namespace harvo::server::testing
