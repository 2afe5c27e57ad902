/*
 * Starts a program with fork and exec, hands out its captured output line by line, and ends and
 * reaps it. The constructor prepares everything the child needs before it forks, and leaves a
 * process id and, with capture, the read end of a pipe. Poll and Stop both forget the id once the
 * child is reaped, so a number the system may give to another process is not signalled later.
 */
#include "display/support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

extern char** environ;

namespace harvo::display {

namespace {

// The pointers lead into the strings themselves, so the strings must outlive the result and stay
// unchanged. exec finds the end of the list by the closing null.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

ChildProcess::ChildProcess(const Options& options) {
    if (options.arguments.empty()) {
        throw std::invalid_argument("no program to run");
    }
    std::vector<std::string> arguments = options.arguments;
    std::vector<std::string> environment = options.environment;
    std::vector<char*> argv = Pointers(arguments);
    std::vector<char*> envp = Pointers(environment);
    char** childEnvironment = environment.empty() ? environ : envp.data();
    const std::string log = options.log.string();
    const pid_t parent = getpid();
    int output[2] = {-1, -1};
    if (options.captureOutput && pipe2(output, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }

    m_pid = fork();
    if (m_pid < 0) {
        m_pid = -1;
        if (output[0] >= 0) {
            // A constructor that throws gets no destructor call, so the pipe is closed here.
            close(output[0]);
            close(output[1]);
        }
        throw std::runtime_error("fork failed");
    }
    if (m_pid == 0) {
        // Only async-signal-safe calls from here to exec.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // Had the parent died before prctl ran, no death signal would come; the changed parent id
        // shows it.
        if (getppid() != parent) {
            _exit(127);
        }
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0) {
            _exit(127);
        }
        dup2(in, STDIN_FILENO);
        // dup2 copies lack close-on-exec, so they outlive exec while the pipe's own descriptors do
        // not.
        dup2(output[1] >= 0 ? output[1] : out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
        if (options.inheritedFd >= 0) {
            fcntl(options.inheritedFd, F_SETFD, 0);
        }
        execvpe(argv[0], argv.data(), childEnvironment);
        _exit(127);
    }
    // With its own write end left open, the parent would never see the end of the output.
    if (output[1] >= 0) {
        close(output[1]);
        m_output = output[0];
    }
}

ChildProcess::~ChildProcess() {
    Stop();
    if (m_output >= 0) {
        close(m_output);
    }
}

// Reads single bytes, so nothing beyond the newline is taken from the pipe. One deadline covers
// the whole line, and a partial line is dropped when it passes.
std::optional<std::string> ChildProcess::ReadLine(std::chrono::milliseconds timeout) {
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (m_output >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd ready{m_output, POLLIN, 0};
        if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
            return std::nullopt;
        }
        char c = 0;
        if (read(m_output, &c, 1) != 1) {
            return std::nullopt;
        }
        if (c == '\n') {
            return line;
        }
        line.push_back(c);
    }
    return std::nullopt;
}

std::optional<int> ChildProcess::Poll() {
    if (m_pid <= 0) {
        return std::nullopt;
    }
    int status = 0;
    if (waitpid(m_pid, &status, WNOHANG) != m_pid) {
        return std::nullopt;
    }
    m_pid = -1;
    // Exit status 3 gives 3; an end by SIGTERM (15) gives 128 + 15 = 143.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void ChildProcess::Stop() {
    if (m_pid <= 0) {
        return;
    }
    kill(m_pid, SIGTERM);
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;
}

} // namespace harvo::display
