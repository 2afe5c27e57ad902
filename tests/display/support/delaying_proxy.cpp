/*
 * Relays loopback TCP connections to the server and delays only what comes back. One thread
 * accepts; a connection that reaches the server gets a relay thread, which reads both sockets, and
 * a sender thread, which writes the held answers to the client when they are due. Those two share
 * the queue and two flags under one mutex, and a condition variable wakes the sender. The
 * destructor writes one byte to the stop pipe; nothing reads it, so it stays readable and ends the
 * acceptor and the relays alike.
 */
#include "display/support/delaying_proxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <stdexcept>

namespace harvo::display {

namespace {

// Gives a listening or a connected socket, or -1 with nothing left open. Listening on port 0 lets
// the system choose a free port.
int Loopback(std::uint16_t port, bool listen) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const auto* raw = reinterpret_cast<const sockaddr*>(&address);
    const bool ok = listen ? bind(fd, raw, sizeof address) == 0 && ::listen(fd, 16) == 0
                           : connect(fd, raw, sizeof address) == 0;
    if (!ok) {
        close(fd);
        return -1;
    }
    return fd;
}

bool SendAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        // send may take only part of the data, hence the loop. MSG_NOSIGNAL makes a closed peer an
        // error return instead of a SIGPIPE, which would end the test.
        const ssize_t sent = send(fd, data, size, MSG_NOSIGNAL);
        if (sent <= 0) {
            return false;
        }
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

} // namespace

DelayingProxy::DelayingProxy(std::uint16_t serverPort, std::chrono::milliseconds delay)
    : m_serverPort(serverPort), m_delay(delay) {
    m_listener = Loopback(0, true);
    if (m_listener < 0 || pipe2(m_stopPipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("the delaying proxy cannot listen");
    }
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    getsockname(m_listener, reinterpret_cast<sockaddr*>(&bound), &length);
    m_port = ntohs(bound.sin_port);
    m_acceptor = std::thread([this] { Accept(); });
}

DelayingProxy::~DelayingProxy() {
    const char stop = 1;
    [[maybe_unused]] const ssize_t written = write(m_stopPipe[1], &stop, 1);
    // The acceptor is joined first: it alone adds to m_threads, so the vector no longer changes
    // under the loop below.
    m_acceptor.join();
    for (std::thread& thread : m_threads) {
        thread.join();
    }
    close(m_listener);
    close(m_stopPipe[0]);
    close(m_stopPipe[1]);
}

void DelayingProxy::Accept() {
    for (;;) {
        pollfd fds[2] = {{m_listener, POLLIN, 0}, {m_stopPipe[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN) != 0) {
            return;
        }
        const int client = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client >= 0) {
            m_threads.emplace_back([this, client] { Relay(client); });
        }
    }
}

void DelayingProxy::Relay(int client) {
    const int server = Loopback(m_serverPort, false);
    if (server < 0) {
        close(client);
        return;
    }
    // The server's bytes wait in a queue with the time they may go on; a
    // thread of their own sends them then, so the requests are not held up.
    using Clock = std::chrono::steady_clock;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::pair<Clock::time_point, std::string>> held;
    bool serverClosed = false;
    bool clientGone = false;
    std::thread sender([&] {
        std::unique_lock lock(mutex);
        for (;;) {
            if (held.empty()) {
                if (serverClosed || clientGone) {
                    break;
                }
                changed.wait(lock);
                continue;
            }
            // The delay is the same for every piece, so the queue is in order of time and its
            // front is the next one due.
            if (Clock::now() < held.front().first) {
                changed.wait_until(lock, held.front().first);
                continue;
            }
            std::string bytes = std::move(held.front().second);
            held.pop_front();
            // Sending without the lock lets the relay go on queueing answers and forwarding
            // requests while the client is slow to read.
            lock.unlock();
            const bool sent = SendAll(client, bytes.data(), bytes.size());
            lock.lock();
            if (!sent) {
                clientGone = true;
                held.clear();
            }
        }
        lock.unlock();
        shutdown(client, SHUT_WR);
    });
    char buffer[16384];
    bool clientOpen = true;
    bool serverOpen = true;
    std::string request;
    while (clientOpen || serverOpen) {
        // poll skips a negative descriptor, so a side that has closed no longer wakes the loop.
        pollfd fds[3] = {{clientOpen ? client : -1, POLLIN, 0},
                         {serverOpen ? server : -1, POLLIN, 0},
                         {m_stopPipe[0], POLLIN, 0}};
        if (poll(fds, 3, -1) < 0 || (fds[2].revents & POLLIN) != 0) {
            break;
        }
        if (clientOpen && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            const ssize_t got = recv(client, buffer, sizeof buffer, 0);
            if (got <= 0) {
                clientOpen = false;
                // Only the sending half closes, so answers still to come are relayed.
                shutdown(server, SHUT_WR);
            } else {
                // A request line starts every request on the connection; the
                // last four bytes stay to find one cut between two reads.
                request.append(buffer, static_cast<std::size_t>(got));
                for (std::size_t at = request.find("POST "); at != std::string::npos;
                     at = request.find("POST ", at + 5)) {
                    ++m_requests;
                }
                // "POST " has five bytes, so the four kept cannot hold a match already counted.
                // With "PO" ending one read and "ST " starting the next, the joined text has the
                // match.
                request.erase(0, request.size() > 4 ? request.size() - 4 : 0);
                if (!SendAll(server, buffer, static_cast<std::size_t>(got))) {
                    break;
                }
            }
        }
        if (serverOpen && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            const ssize_t got = recv(server, buffer, sizeof buffer, 0);
            std::lock_guard lock(mutex);
            if (got <= 0) {
                serverOpen = false;
                serverClosed = true;
            } else {
                held.emplace_back(Clock::now() + m_delay,
                                  std::string(buffer, static_cast<std::size_t>(got)));
            }
            changed.notify_all();
        }
        std::lock_guard lock(mutex);
        if (clientGone) {
            break;
        }
    }
    {
        std::lock_guard lock(mutex);
        // After a stop or a failed send the sender must still learn that nothing more comes. It
        // first sends what is queued, each piece at its time, so the join can last about as long
        // as the delay.
        serverClosed = true;
        changed.notify_all();
    }
    sender.join();
    // The sender writes to the client's socket until it ends, so the sockets close only after the
    // join.
    close(server);
    close(client);
}

} // namespace harvo::display
