#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

namespace harvo::server::testing {

// A PostgreSQL cluster of its own for a test: initdb in a temporary folder, the
// postmaster from Debian's /usr/lib/postgresql/<version>/bin listening on
// 127.0.0.1 and a free port only (no Unix socket), a login role `harvo` with a
// random password. When this process runs as root the cluster runs as `nobody`
// (initdb refuses root). The destructor stops the postmaster and removes the
// folder; should this process die first, the postmaster is told to stop at
// once (parent-death signal of the thread that started it).
class PostgresInstance final {
public:
    struct Options {
        // fsync and synchronous commit on; off makes a cluster that is quicker
        // to fill and loses its last commits when the machine fails, which a
        // test that only stops harvo-server never sees.
        bool durable = true;
        // The postmaster's log is appended here when given.
        std::filesystem::path logFile;
    };

    PostgresInstance();
    explicit PostgresInstance(Options options);
    PostgresInstance(const PostgresInstance&) = delete;
    PostgresInstance& operator=(const PostgresInstance&) = delete;
    ~PostgresInstance();

    std::uint16_t port() const { return m_port; }
    // A new empty database owned by `harvo`; its postgresql:// URL with the
    // role's password. `name` is lower-case letters, digits and '_'.
    std::string CreateDatabase(const std::string& name);
    void DropDatabase(const std::string& name);
    // The URL of a database made by CreateDatabase.
    std::string Url(const std::string& name) const;
    // The superuser's connection string (libpq key=value form) to `database`.
    std::string AdminConnection(const std::string& database = "postgres") const;

    // Stops the postmaster (fast shutdown: clients are disconnected, what is
    // committed stays) and starts it again on the same port and data.
    void Stop();
    void Start();
    bool running() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; }
    const std::filesystem::path& folder() const { return m_folder; }

    // The folder of Debian's server programs (initdb, postgres); empty when
    // the postgresql package is not installed.
    static std::filesystem::path ProgramFolder();

private:
    void RunInitdb();
    void ReadLog(int fd);

    Options m_options;
    std::filesystem::path m_folder;
    std::filesystem::path m_programs;
    std::string m_superPassword;
    std::string m_password;
    std::uint16_t m_port = 0;
    pid_t m_pid = -1;
    std::thread m_logReader;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_ready = false;
    bool m_ended = false;
    std::string m_lastLines;
};

} // namespace harvo::server::testing
