/*
 * Reads a new password twice from a descriptor and returns it only if both entries match. On a
 * terminal, an EchoOff object hides the typing for the duration of both reads, and file-level
 * state lets a signal handler restore the settings if the program is ended meanwhile. ReadLine
 * reports how each line ended, and ReadTwice turns that into the caller's problem text. Because
 * the saved settings are shared, only one EchoOff may be alive at a time.
 */
#include "wire/terminal_password.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string_view>

#include <sodium.h>

namespace harvo::wire {

namespace {

// Longer lines are refused rather than read without end.
constexpr std::size_t kMaxLine = 1024;

// The terminal's settings while echo is off, for the signal handler: a signal
// that ends the program during the entry must not leave the terminal silent.
int g_terminalFd = -1;
termios g_savedTerminal{};

extern "C" void RestoreTerminalAndDie(int signal) {
    ::tcsetattr(g_terminalFd, TCSAFLUSH, &g_savedTerminal);
    // With the default action back in place, raising the signal again ends the program by that
    // same signal, so its parent sees the real cause.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// Turns the terminal's echo off for its lifetime; the line feed still shows,
// so the next prompt starts on a line of its own.
class EchoOff final {
public:
    explicit EchoOff(int fd) : m_fd(fd) {
        if (::tcgetattr(fd, &m_saved) != 0) {
            return;
        }
        termios quiet = m_saved;
        quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
        quiet.c_lflag |= ECHONL;
        // The order matters: the handler reads these globals, so they are filled before it is
        // installed, and it is installed before echo goes off. A signal at any point in between
        // then finds settings it can restore.
        g_terminalFd = fd;
        g_savedTerminal = m_saved;
        for (const int signal : kSignals) {
            m_previous[Index(signal)] = std::signal(signal, RestoreTerminalAndDie);
        }
        // TCSAFLUSH also discards input typed before this point, so keys pressed while echo was
        // still on do not become part of the password.
        m_active = ::tcsetattr(fd, TCSAFLUSH, &quiet) == 0;
    }
    ~EchoOff() {
        // The descriptor is recorded only after the settings were read, so a mismatch means there
        // is nothing to undo. If only switching echo off failed, the handlers are still put back
        // here.
        if (g_terminalFd != m_fd) {
            return;
        }
        ::tcsetattr(m_fd, TCSAFLUSH, &m_saved);
        for (const int signal : kSignals) {
            std::signal(signal, m_previous[Index(signal)]);
        }
        g_terminalFd = -1;
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

    bool active() const { return m_active; }

private:
    static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
    static std::size_t Index(int signal) {
        for (std::size_t i = 0; i < std::size(kSignals); ++i) {
            if (kSignals[i] == signal) {
                return i;
            }
        }
        // Not reached by the calls in this class, which pass only entries of kSignals.
        return 0;
    }

    int m_fd;
    termios m_saved{};
    void (*m_previous[std::size(kSignals)])(int) = {};
    bool m_active = false;
};

enum class LineResult { Read, End, TooLong, Failed };

// One line without its line feed (and a carriage return before it), read byte
// by byte so nothing after it is taken from the input.
LineResult ReadLine(int fd, std::string& line) {
    line.clear();
    bool any = false;
    for (;;) {
        char c = 0;
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return LineResult::Failed;
        }
        if (n == 0) {
            // A last line without a line feed still counts; End means that not a single byte came.
            return any ? LineResult::Read : LineResult::End;
        }
        any = true;
        if (c == '\n') {
            break;
        }
        // Tested after the line feed, so a line of exactly 1024 characters is accepted and a
        // further character is refused.
        if (line.size() == kMaxLine) {
            return LineResult::TooLong;
        }
        line.push_back(c);
    }
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return LineResult::Read;
}

void WriteAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Gives up without a report: a prompt that cannot be written does not stop the entry.
        if (n <= 0) {
            return;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

} // namespace

std::optional<std::string> TerminalPassword::ReadTwice(int inputFd, const std::string& what,
                                                       std::string& problem) {
    const bool terminal = ::isatty(inputFd) == 1;
    std::optional<EchoOff> echoOff;
    if (terminal) {
        echoOff.emplace(inputFd);
        if (!echoOff->active()) {
            problem = "cannot turn off the echo of the terminal";
            return std::nullopt;
        }
    }
    std::string entries[2];
    const std::string prompts[2] = {"New " + what + ": ", "Repeat the new " + what + ": "};
    std::optional<std::string> result;
    // A problem with the first entry ends the loop, so the second is not asked for.
    for (int i = 0; i < 2 && problem.empty(); ++i) {
        // Reserving the full limit up front keeps push_back from reallocating, which would leave a
        // copy of the password in freed memory that the wipe below cannot reach.
        entries[i].reserve(kMaxLine + 1);
        if (terminal) {
            WriteAll(inputFd, prompts[i]);
        }
        switch (ReadLine(inputFd, entries[i])) {
        case LineResult::Read:
            break;
        case LineResult::End:
            problem = terminal ? "the input ended"
                               : "expected two lines on standard input, the new " + what +
                                     " and the same again";
            break;
        case LineResult::TooLong:
            problem = "the password is longer than " + std::to_string(kMaxLine) + " characters";
            break;
        case LineResult::Failed:
            problem = "cannot read the password";
            break;
        }
    }
    // Restores the terminal as soon as both reads are over, before the entries are judged.
    echoOff.reset();
    if (problem.empty() && entries[0] != entries[1]) {
        problem = "the two entries differ";
    }
    if (problem.empty()) {
        result = entries[0];
    }
    for (std::string& entry : entries) {
        // Wipes the whole capacity, not just the size, on success and failure alike. The returned
        // string is a separate copy, and wiping it is left to the caller.
        sodium_memzero(entry.data(), entry.capacity());
    }
    return result;
}

} // namespace harvo::wire
