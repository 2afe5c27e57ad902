#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "child_server.h"
#include "nginx_balancer.h"

namespace harvo::server::testing {

// Several harvo-server processes on one database, each on a loopback port of
// its own, behind one NginxBalancer. An instance can be killed and started
// again on the same port, as a supervisor would. Everything started is
// stopped when the object goes, also when a test fails.
class HarvoCluster final {
public:
    // `database` is what each instance gets as --db; `arguments` are added to
    // each instance's command line. Instance i logs to `logFolder`/instance-i-G.log,
    // G counting its starts from 1.
    HarvoCluster(std::string database, int instances, std::filesystem::path logFolder,
                 std::vector<std::string> arguments = {});
    HarvoCluster(const HarvoCluster&) = delete;
    HarvoCluster& operator=(const HarvoCluster&) = delete;
    ~HarvoCluster();

    // The balancer's port: where the handhelds send their requests.
    std::uint16_t port() const { return m_balancer->port(); }
    int size() const { return static_cast<int>(m_ports.size()); }
    std::uint16_t InstancePort(int instance) const { return m_ports.at(instance); }
    pid_t InstancePid(int instance) const { return m_instances.at(instance)->pid(); }
    std::filesystem::path LogFile(int instance) const;
    const NginxBalancer& balancer() const { return *m_balancer; }

    // SIGKILL, then waits for the end.
    void Kill(int instance);
    // Starts a killed instance again on its port; returns once it listens.
    void Restart(int instance);
    // Stops the balancer, then every instance with SIGTERM; their wait statuses.
    std::vector<int> Stop();

private:
    std::vector<std::string> Arguments(std::uint16_t port) const;

    std::string m_database;
    std::filesystem::path m_logFolder;
    std::vector<std::string> m_arguments;
    std::vector<std::uint16_t> m_ports;
    std::vector<int> m_starts;
    std::vector<std::unique_ptr<ChildServer>> m_instances;
    std::unique_ptr<NginxBalancer> m_balancer;
};

} // namespace harvo::server::testing
