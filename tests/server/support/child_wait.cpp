/*
 * Blocks a test until a child process has left something in the file system or has ended, with one
 * deadline for the whole wait. An inotify watch on the file's folder and a pidfd of the child go
 * into one poll, so either wakes the loop, which then looks at the file itself. The waits for a
 * file or a text leave an ended child unreaped; WaitForExit reaps it, so it belongs last for a
 * pid.
 */
#include "child_wait.h"

#include <poll.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>
#include <string>

namespace harvo::server::testing {
namespace {

using Clock = std::chrono::steady_clock;

// A descriptor that becomes readable when the process ends.
int OpenPidFd(pid_t pid) {
    // A child that has ended but is not yet reaped can still be opened, and its descriptor is
    // readable at once.
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) {
        throw std::runtime_error("pidfd_open failed for " + std::to_string(pid));
    }
    return fd;
}

// A passed deadline gives 0 and not a negative number, which poll would take as no limit. Parts of
// a millisecond are dropped: 1.9 ms left gives 1.
int RemainingMs(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

} // namespace

bool WaitForFileOrExit(const std::filesystem::path& file, pid_t pid,
                       std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (watch < 0) {
        throw std::runtime_error("inotify_init1 failed");
    }
    const int ended = OpenPidFd(pid);
    // Watched before looking, so a file made in between is not missed.
    ::inotify_add_watch(watch, file.parent_path().c_str(), IN_CREATE | IN_MOVED_TO);
    bool found = false;
    for (;;) {
        // Events only wake the loop and this look decides, so another file made in the folder just
        // causes one more round.
        if (std::filesystem::exists(file)) {
            found = true;
            break;
        }
        pollfd fds[2] = {{watch, POLLIN, 0}, {ended, POLLIN, 0}};
        const int ready = ::poll(fds, 2, RemainingMs(deadline));
        if (ready == 0) {
            ::close(watch);
            ::close(ended);
            throw std::runtime_error("neither " + file.string() + " nor the end of process " +
                                     std::to_string(pid) + " came in time");
        }
        // The child may have made the file after the look above and then ended, so a last look
        // gives the answer.
        if (fds[1].revents != 0) {
            found = std::filesystem::exists(file);
            break;
        }
        char events[4096];
        // Empties the non-blocking queue until read fails; events left in it would make the next
        // poll return at once.
        while (::read(watch, events, sizeof events) > 0) {
        }
    }
    ::close(watch);
    ::close(ended);
    return found;
}

bool WaitForText(const std::filesystem::path& file, std::string_view text, pid_t pid,
                 std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (watch < 0) {
        throw std::runtime_error("inotify_init1 failed");
    }
    const int ended = OpenPidFd(pid);
    ::inotify_add_watch(watch, file.parent_path().c_str(), IN_CREATE | IN_MODIFY);
    // Read on from where the last look ended, keeping a tail as long as the
    // text, so the file is read once however often it grows.
    std::ifstream in;
    std::string seen;
    bool found = false;
    for (;;) {
        // The file may not exist yet; opening is tried again each round, and IN_CREATE wakes the
        // loop for it.
        if (!in.is_open()) {
            in.open(file, std::ios::binary);
        }
        if (in.is_open()) {
            // Reaching the end of the file set the stream's error bits; without clearing them no
            // later read would deliver what was appended.
            in.clear();
            char chunk[65536];
            // A last, shorter chunk makes read fail though it delivered bytes, hence the look at
            // gcount.
            while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
                seen.append(chunk, static_cast<std::size_t>(in.gcount()));
                if (seen.find(text) != std::string::npos) {
                    found = true;
                    break;
                }
                // For the text "ready" the last 5 characters stay, so "rea" at the end of one
                // chunk and "dy" at the start of the next still match.
                if (seen.size() > text.size()) {
                    seen.erase(0, seen.size() - text.size());
                }
            }
        }
        if (found) {
            break;
        }
        pollfd fds[2] = {{watch, POLLIN, 0}, {ended, POLLIN, 0}};
        const int ready = ::poll(fds, 2, RemainingMs(deadline));
        if (ready == 0) {
            ::close(watch);
            ::close(ended);
            throw std::runtime_error("\"" + std::string(text) + "\" did not come in " +
                                     file.string());
        }
        // When file events are pending too, the loop goes round again, so the last output of an
        // ended child is read before the answer is false.
        if (fds[1].revents != 0 && fds[0].revents == 0) {
            break;
        }
        char events[4096];
        while (::read(watch, events, sizeof events) > 0) {
        }
    }
    ::close(watch);
    ::close(ended);
    return found;
}

bool WaitForExit(pid_t pid, std::chrono::milliseconds timeout) {
    const int ended = OpenPidFd(pid);
    pollfd fd{ended, POLLIN, 0};
    const bool done = ::poll(&fd, 1, static_cast<int>(timeout.count())) == 1;
    ::close(ended);
    // After a timeout the child is left as it is, still to be reaped by the caller.
    if (done) {
        ::waitpid(pid, nullptr, 0);
    }
    return done;
}

} // namespace harvo::server::testing
