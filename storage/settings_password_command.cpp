#include "storage/settings_password_command.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include <sodium.h>

#include "storage/device_folder.h"
#include "storage/settings_password.h"

namespace harvo {

namespace {

// Longer lines are refused rather than read without end.
constexpr std::size_t kMaxLine = 1024;

// The terminal's settings while echo is off, for the signal handler: a signal
// that ends the program during the entry must not leave the terminal silent.
int g_terminalFd = -1;
termios g_savedTerminal{};

extern "C" void RestoreTerminalAndDie(int signal) {
    ::tcsetattr(g_terminalFd, TCSAFLUSH, &g_savedTerminal);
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
        g_terminalFd = fd;
        g_savedTerminal = m_saved;
        for (const int signal : kSignals) {
            m_previous[Index(signal)] = std::signal(signal, RestoreTerminalAndDie);
        }
        m_active = ::tcsetattr(fd, TCSAFLUSH, &quiet) == 0;
    }
    ~EchoOff() {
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
            return any ? LineResult::Read : LineResult::End;
        }
        any = true;
        if (c == '\n') {
            break;
        }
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
        if (n <= 0) {
            return;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Clears a password from memory before its buffer goes.
class Secret final {
public:
    Secret() { text.reserve(kMaxLine + 1); }
    ~Secret() { sodium_memzero(text.data(), text.capacity()); }
    Secret(const Secret&) = delete;
    Secret& operator=(const Secret&) = delete;

    std::string text;
};

std::string HostPathText(const SettingsPassword& password) {
    const auto path = HostPath(password.devicePath());
    return path ? path->string() : password.devicePath();
}

} // namespace

int RunSetSettingsPassword(int inputFd, const SettingsPassword& password, std::ostream& out,
                           std::ostream& err) {
    const bool terminal = ::isatty(inputFd) == 1;
    std::optional<EchoOff> echoOff;
    if (terminal) {
        echoOff.emplace(inputFd);
        if (!echoOff->active()) {
            err << "harvo: cannot turn off the echo of the terminal; nothing was changed.\n";
            return 1;
        }
    }

    Secret first;
    Secret second;
    const char* prompts[] = {"New settings password: ", "Repeat the new settings password: "};
    Secret* entries[] = {&first, &second};
    for (std::size_t i = 0; i < 2; ++i) {
        if (terminal) {
            WriteAll(inputFd, prompts[i]);
        }
        switch (ReadLine(inputFd, entries[i]->text)) {
        case LineResult::Read:
            break;
        case LineResult::End:
            err << (terminal ? "harvo: the input ended; nothing was changed.\n"
                             : "harvo: expected two lines on standard input, the new settings "
                               "password and the same again; nothing was changed.\n");
            return 1;
        case LineResult::TooLong:
            err << "harvo: the password is longer than " << kMaxLine
                << " characters; nothing was changed.\n";
            return 1;
        case LineResult::Failed:
            err << "harvo: cannot read the password; nothing was changed.\n";
            return 1;
        }
    }
    echoOff.reset();

    if (first.text != second.text) {
        err << "harvo: the two entries differ; nothing was changed.\n";
        return 1;
    }
    switch (password.Store(first.text)) {
    case SettingsPassword::StoreResult::Stored:
        out << "The settings password is changed (" << HostPathText(password) << ").\n";
        return 0;
    case SettingsPassword::StoreResult::Empty:
        err << "harvo: the settings password must not be empty; nothing was changed.\n";
        return 1;
    case SettingsPassword::StoreResult::ControlCharacter:
        err << "harvo: the settings password must not contain control characters such as tabs; "
               "nothing was changed.\n";
        return 1;
    case SettingsPassword::StoreResult::HashFailed:
        err << "harvo: not enough memory to hash the password; nothing was changed.\n";
        return 1;
    case SettingsPassword::StoreResult::NotWritten:
        err << "harvo: cannot write " << HostPathText(password) << "; nothing was changed.\n";
        return 1;
    }
    return 1;
}

} // namespace harvo
