/*
 * Starts harvo-server as a process of its own, waits until it prints its address and takes the
 * port from that line. One constructor looks up the executable and hands over to the other, which
 * does the work with a pipe on the child's standard output and a log file on its standard error.
 * Signal both sends a signal and collects the child; the destructor uses it, and an m_pid of -1
 * marks a child already collected.
 */
#include "child_server.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

extern char** environ;

namespace harvo::server::testing {

std::filesystem::path ChildServer::Executable() {
    if (const char* binary = std::getenv("HARVO_BINARY_DIR")) {
        return std::filesystem::path(binary) / "bin" / "harvo-server";
    }
    // Every executable of the build lies in the same bin/ folder.
    return std::filesystem::read_symlink("/proc/self/exe").parent_path() / "harvo-server";
}

ChildServer::ChildServer(const std::vector<std::string>& arguments,
                         const std::filesystem::path& logFile, std::optional<unsigned> maxOpenFiles)
    : ChildServer(Executable(), arguments, logFile, maxOpenFiles) {}

ChildServer::ChildServer(const std::filesystem::path& executable,
                         const std::vector<std::string>& arguments,
                         const std::filesystem::path& logFile,
                         std::optional<unsigned> maxOpenFiles) {
    int out[2];
    if (pipe(out) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const std::string program = executable.string();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, logFile.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0644);
    // The child inherits the limit; this process has its own back at once.
    rlimit ownFiles{};
    getrlimit(RLIMIT_NOFILE, &ownFiles);
    if (maxOpenFiles) {
        rlimit lowered = ownFiles;
        // Never raises the limit: a value above this process's own soft limit is cut to it.
        lowered.rlim_cur = std::min<rlim_t>(*maxOpenFiles, ownFiles.rlim_cur);
        setrlimit(RLIMIT_NOFILE, &lowered);
    }
    const int spawned =
        posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    if (maxOpenFiles) {
        setrlimit(RLIMIT_NOFILE, &ownFiles);
    }
    posix_spawn_file_actions_destroy(&actions);
    // This process must drop its write end, or the read below would never see the end of the pipe
    // if the child died without printing.
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        throw std::runtime_error("cannot start " + program);
    }
    // Blocks until the child prints its address or ends.
    m_output = fdopen(out[0], "r");
    char line[256] = {};
    const bool gotLine = std::fgets(line, sizeof line, m_output) != nullptr;
    m_firstLine = line;
    const std::size_t colon = m_firstLine.rfind(':');
    if (!gotLine || colon == std::string::npos) {
        // The destructor does not run when the constructor throws, so the child is ended and the
        // pipe closed here.
        Signal(SIGKILL);
        throw std::runtime_error("harvo-server did not start: " + m_firstLine);
    }
    m_port = static_cast<std::uint16_t>(std::atoi(m_firstLine.c_str() + colon + 1));
}

ChildServer::~ChildServer() {
    if (m_pid > 0) {
        Signal(SIGKILL);
    }
}

int ChildServer::Signal(int signal) {
    if (m_pid <= 0) {
        return -1;
    }
    kill(m_pid, signal);
    int status = 0;
    // Blocks until the child has ended, so the signal must be one that ends it. The status is
    // waitpid's raw value, to be read with WIFEXITED and its relatives.
    waitpid(m_pid, &status, 0);
    m_pid = -1;
    if (m_output != nullptr) {
        std::fclose(m_output);
        m_output = nullptr;
    }
    return status;
}

} // namespace harvo::server::testing
