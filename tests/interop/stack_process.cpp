/*
 * Runs a command as a child process and reads what it prints through a pipe. The constructor
 * spawns the child and opens the pipe's reading end as a stream; ReadPort and RunToEnd share that
 * stream, so lines ReadPort has taken are missing from RunToEnd's output. A positive m_pid means
 * the child has not been waited for yet.
 */
#include "stack_process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

extern char** environ;

namespace harvo::interop {

StackProcess::StackProcess(const std::vector<std::string>& command) {
    int out[2];
    if (pipe(out) != 0) {
        throw std::runtime_error("pipe failed");
    }
    std::vector<char*> argv;
    for (const std::string& argument : command) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    const int spawned = posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While the parent keeps its own writing end open, reading never meets the end of the stream,
    // even after the child exits.
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        m_pid = -1;
        throw std::runtime_error("cannot start " + command.front());
    }
    m_output = fdopen(out[0], "r");
}

StackProcess::~StackProcess() {
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    if (m_output != nullptr) {
        std::fclose(m_output);
    }
}

std::uint16_t StackProcess::ReadPort() {
    char line[128] = {};
    while (std::fgets(line, sizeof line, m_output) != nullptr) {
        const std::string text(line);
        if (text.starts_with("PORT ")) {
            return static_cast<std::uint16_t>(std::atoi(text.c_str() + 5));
        }
    }
    return 0;
}

int StackProcess::RunToEnd(std::string& output) {
    char buffer[4096];
    std::size_t read = 0;
    // The output is drained before the wait: a child that fills the pipe blocks until someone
    // reads, so waiting first could hang both.
    while ((read = std::fread(buffer, 1, sizeof buffer, m_output)) > 0) {
        output.append(buffer, read);
    }
    int status = 0;
    waitpid(m_pid, &status, 0);
    // The system may reuse a reaped process id, so the destructor must no longer signal it.
    m_pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace harvo::interop
