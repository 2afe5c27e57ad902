/*
 * Plays an HTTP service from a forked child, which blocks on one request after another until it is
 * killed. The constructor opens the listening socket before it forks, so a client can connect as
 * soon as the object exists, and the parent keeps just the port and the process id. The destructor
 * kills the child and reaps it.
 */
#include "support/fixed_answer_server.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <utility>

#include <boost/asio.hpp>

namespace harvo::bench {

namespace {

using boost::asio::ip::tcp;

[[noreturn]] void Serve(tcp::acceptor& acceptor, const std::string& answer) {
    for (;;) {
        tcp::socket socket(acceptor.get_executor());
        acceptor.accept(socket);
        boost::system::error_code error;
        for (;;) {
            std::string head;
            boost::asio::read_until(socket, boost::asio::dynamic_buffer(head), "\r\n\r\n", error);
            if (error) {
                break;
            }
            // The name with its colon and space is 16 characters, so "Content-Length: 120" gives
            // 120. A request without it counts as empty.
            const std::size_t at = head.find("Content-Length: ");
            const std::size_t length =
                at == std::string::npos ? 0 : std::stoul(head.substr(at + 16));
            // read_until may take in more than the head: of a 120-byte body with 50 bytes already
            // here, 70 remain to be read.
            const std::string body = head.substr(head.find("\r\n\r\n") + 4);
            if (body.size() < length) {
                std::string rest(length - body.size(), '\0');
                boost::asio::read(socket, boost::asio::buffer(rest), error);
            }
            const std::string empty;
            const std::string& reply = length == 0 ? empty : answer;
            const std::string status = "HTTP/1.0 200 OK\r\nContent-Type: text/xml; "
                                       "charset=utf-8\r\nConnection: Keep-Alive\r\n"
                                       "Content-Length: " +
                                       std::to_string(reply.size()) + "\r\n\r\n";
            boost::asio::write(socket, boost::asio::buffer(status), error);
            boost::asio::write(socket, boost::asio::buffer(reply), error);
            if (error) {
                break;
            }
        }
    }
}

} // namespace

FixedAnswerServer::FixedAnswerServer(const std::string& answer) {
    boost::asio::io_context io;
    tcp::acceptor acceptor(io, tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0));
    m_port = acceptor.local_endpoint().port();
    m_pid = ::fork();
    if (m_pid < 0) {
        throw std::runtime_error("cannot start the answer server");
    }
    if (m_pid == 0) {
        // Never returns, so the child does not leave the constructor.
        Serve(acceptor, answer);
    }
}

FixedAnswerServer::~FixedAnswerServer() {
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
}

} // namespace harvo::bench
