/*
 * Runs several server processes and a balancer in front of them as one unit. Ports, start counts
 * and instances are kept in vectors with the same index, so a restarted process finds its old port
 * and gets a new log file. Stop ends everything and also serves the destructor; the balancer's
 * accessors must not be used after it.
 */
#include "harvo_cluster.h"

#include <signal.h>

namespace harvo::server::testing {

HarvoCluster::HarvoCluster(std::string database, int instances, std::filesystem::path logFolder,
                           std::vector<std::string> arguments)
    : m_database(std::move(database)), m_logFolder(std::move(logFolder)),
      m_arguments(std::move(arguments)) {
    // Each first start takes a free port; restarts keep it, since the
    // balancer's configuration names it.
    for (int i = 0; i < instances; ++i) {
        // Must come before the start, since LogFile reads the count of this instance.
        m_starts.push_back(1);
        m_ports.push_back(0);
        m_instances.push_back(std::make_unique<ChildServer>(Arguments(0), LogFile(i)));
        m_ports.back() = m_instances.back()->port();
    }
    // Comes last because it needs the real ports, known only once every instance listens.
    m_balancer = std::make_unique<NginxBalancer>(m_ports);
}

HarvoCluster::~HarvoCluster() {
    Stop();
}

std::vector<std::string> HarvoCluster::Arguments(std::uint16_t port) const {
    std::vector<std::string> arguments{"--db", m_database, "--listen",
                                       "127.0.0.1:" + std::to_string(port)};
    // Every connection comes from the balancer's one address.
    arguments.insert(arguments.end(), {"--max-connections-per-client", "512"});
    arguments.insert(arguments.end(), m_arguments.begin(), m_arguments.end());
    return arguments;
}

std::filesystem::path HarvoCluster::LogFile(int instance) const {
    return m_logFolder / ("instance-" + std::to_string(instance) + "-" +
                          std::to_string(m_starts.at(instance)) + ".log");
}

// The slot keeps its ended ChildServer until Restart or Stop clears it.
void HarvoCluster::Kill(int instance) {
    m_instances.at(instance)->Signal(SIGKILL);
}

void HarvoCluster::Restart(int instance) {
    // The old object goes first, which also kills a process still running, so that the port is
    // free for the new one. Instance 1 then logs its second start to instance-1-2.log.
    m_instances.at(instance).reset();
    ++m_starts.at(instance);
    m_instances.at(instance) =
        std::make_unique<ChildServer>(Arguments(m_ports.at(instance)), LogFile(instance));
}

std::vector<int> HarvoCluster::Stop() {
    // With the balancer gone first, it sends no more requests to instances that are ending.
    m_balancer.reset();
    std::vector<int> statuses;
    for (auto& instance : m_instances) {
        // An empty slot, left when a restart threw, gives -1. A second call finds no instances and
        // returns an empty list.
        statuses.push_back(instance ? instance->Signal(SIGTERM) : -1);
        instance.reset();
    }
    m_instances.clear();
    return statuses;
}

} // namespace harvo::server::testing
