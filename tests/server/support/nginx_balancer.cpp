#include "nginx_balancer.h"

#include <arpa/inet.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "child_wait.h"

extern char** environ;

namespace harvo::server::testing {
namespace {

// A loopback port nobody listens on right now. Another process may take it
// before nginx binds it; Start then fails and the next one is tried.
std::uint16_t UnusedLoopbackPort() {
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(probe);
    return ntohs(address.sin_port);
}

std::filesystem::path NewFolder() {
    std::random_device random;
    const auto base = std::filesystem::temp_directory_path();
    for (;;) {
        auto path = base / ("harvo-nginx-" + std::to_string(random()));
        if (std::filesystem::create_directory(path)) {
            // The workers run as another user when nginx starts as root.
            ::chmod(path.c_str(), 0711);
            return path;
        }
    }
}

// "nobody" and its own group, as the workers' user when nginx runs as root.
std::string WorkerUser() {
    const passwd* user = ::getpwnam("nobody");
    if (user == nullptr) {
        throw std::runtime_error("no user nobody for nginx's workers");
    }
    const group* own = ::getgrgid(user->pw_gid);
    return std::string(user->pw_name) + (own != nullptr ? " " + std::string(own->gr_name) : "");
}

} // namespace

std::filesystem::path NginxBalancer::Executable() {
    for (const char* path : {"/usr/sbin/nginx", "/usr/bin/nginx"}) {
        if (::access(path, X_OK) == 0) {
            return path;
        }
    }
    throw std::runtime_error("nginx is not installed");
}

std::string NginxBalancer::Config(const std::filesystem::path& folder, std::uint16_t port,
                                  const std::vector<std::uint16_t>& instances, int workers,
                                  bool asRoot) {
    const std::string f = folder.string();
    std::ostringstream config;
    config << "daemon off;\n"
           << "master_process on;\n"
           << "worker_processes " << workers << ";\n";
    if (asRoot) {
        config << "user " << WorkerUser() << ";\n";
    }
    config << "pid " << f << "/nginx.pid;\n"
           << "error_log " << f << "/error.log warn;\n"
           << "events { worker_connections 4096; }\n"
           << "http {\n"
           << "    log_format upstreams '$remote_addr $status $upstream_addr "
              "$upstream_status $request_time';\n"
           << "    access_log " << f << "/access.log upstreams;\n"
           << "    client_body_temp_path " << f << "/client_body;\n"
           << "    proxy_temp_path " << f << "/proxy;\n"
           << "    fastcgi_temp_path " << f << "/fastcgi;\n"
           << "    uwsgi_temp_path " << f << "/uwsgi;\n"
           << "    scgi_temp_path " << f
           << "/scgi;\n"
           // The instances' own body limit; bodies and answers stay in memory.
           << "    client_max_body_size 1m;\n"
           << "    client_body_buffer_size 1m;\n"
           << "    proxy_max_temp_file_size 0;\n"
           << "    keepalive_requests 1000000;\n"
           << "    upstream harvo {\n";
    for (const std::uint16_t instance : instances) {
        // An instance that failed rests for two seconds before it is tried again.
        config << "        server 127.0.0.1:" << instance << " max_fails=1 fail_timeout=2s;\n";
    }
    // Idle connections to the instances are dropped before the instances'
    // own idle time-out (5 s) could close them under a request.
    config << "        keepalive 64;\n"
           << "        keepalive_timeout 4s;\n"
           << "    }\n"
           << "    server {\n"
           << "        listen 127.0.0.1:" << port << ";\n"
           << "        location / {\n"
           << "            proxy_pass http://harvo;\n"
           << "            proxy_http_version 1.1;\n"
           << "            proxy_set_header Connection \"\";\n"
           << "            proxy_set_header Host $host;\n"
           << "            proxy_connect_timeout 2s;\n"
           // Longer than an instance's request deadline (30 s): nginx never
           // gives up on a request an instance is still working on.
           << "            proxy_send_timeout 60s;\n"
           << "            proxy_read_timeout 60s;\n"
           // Without non_idempotent: a POST that reached an instance is never
           // sent to another one, so only a failed connect moves it on.
           << "            proxy_next_upstream error timeout;\n"
           << "            proxy_next_upstream_tries " << instances.size() << ";\n"
           << "        }\n"
           << "    }\n"
           << "}\n";
    return config.str();
}

NginxBalancer::NginxBalancer(const std::vector<std::uint16_t>& instances, int workers)
    : m_folder(NewFolder()) {
    try {
        for (int attempt = 0; attempt < 20; ++attempt) {
            if (Start(UnusedLoopbackPort(), instances, workers)) {
                return;
            }
        }
        throw std::runtime_error("nginx found no free port; see " + m_folder.string());
    } catch (...) {
        Stop();
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
        throw;
    }
}

NginxBalancer::~NginxBalancer() {
    Stop();
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
}

bool NginxBalancer::Start(std::uint16_t port, const std::vector<std::uint16_t>& instances,
                          int workers) {
    const auto pidFile = m_folder / "nginx.pid";
    std::filesystem::remove(pidFile);
    const auto configFile = m_folder / "nginx.conf";
    std::ofstream(configFile) << Config(m_folder, port, instances, workers, ::geteuid() == 0);
    const std::string program = Executable().string();
    const std::string prefix = m_folder.string() + "/";
    const std::string early = (m_folder / "error.log").string();
    const std::string conf = configFile.string();
    std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>("-p"),
                            const_cast<char*>(prefix.c_str()),  const_cast<char*>("-e"),
                            const_cast<char*>(early.c_str()),   const_cast<char*>("-c"),
                            const_cast<char*>(conf.c_str()),    nullptr};
    // A group of its own, so the workers go with the master even if it has
    // to be killed.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    const int spawned =
        posix_spawn(&m_pid, program.c_str(), nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) {
        m_pid = -1;
        throw std::runtime_error("cannot start " + program);
    }
    // nginx writes its pid file only once it listens.
    if (WaitForFileOrExit(pidFile, m_pid, std::chrono::seconds(30))) {
        m_port = port;
        return true;
    }
    // Ended before it listened: already reaped by the wait.
    m_pid = -1;
    std::ifstream in(m_folder / "error.log");
    const std::string log((std::istreambuf_iterator<char>(in)), {});
    if (log.find("Address already in use") == std::string::npos) {
        throw std::runtime_error("nginx did not start: " + log);
    }
    return false;
}

void NginxBalancer::Stop() {
    if (m_pid <= 0) {
        return;
    }
    // SIGTERM is nginx's fast shutdown; the group is killed if it hangs.
    ::kill(m_pid, SIGTERM);
    if (!WaitForExit(m_pid, std::chrono::seconds(10))) {
        ::kill(-m_pid, SIGKILL);
        WaitForExit(m_pid, std::chrono::seconds(10));
    }
    m_pid = -1;
}

} // namespace harvo::server::testing
