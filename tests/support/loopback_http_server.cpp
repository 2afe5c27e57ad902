/*
 * Runs an HTTP server on one background thread inside the test process. Accept takes each
 * connection into a Session, which collects bytes until the parser has a whole request, passes it
 * to State::Record and gets the reply to play. The reply's behaviour then decides what is written
 * and whether the session reads on or closes. The test's thread queues replies and looks at
 * requests through the same State, under its mutex. Sessions live only through the handlers they
 * have pending, so one that starts no further operation goes away with its socket.
 */
#include "support/loopback_http_server.h"

#include <array>
#include <cctype>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

#include <boost/asio.hpp>
#include <boost/beast/http.hpp>

namespace harvo::test {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

// Shared by the test's thread and the server thread: the mutex guards the replies, the default
// reply, the requests and the connection count.
struct LoopbackHttpServer::State {
    mutable std::mutex mutex;
    mutable std::condition_variable arrived;
    std::deque<Reply> replies;
    Reply defaultReply;
    std::vector<Request> requests;
    int connections = 0;

    // Declared last so that handlers and the sessions they own go first.
    asio::io_context io;
    tcp::acceptor acceptor{io};

    // Stores the request and picks its reply under one lock. With two replies queued, the third
    // request gets a copy of the default, which stays in place for later ones.
    Reply Record(Request request) {
        std::lock_guard lock(mutex);
        requests.push_back(std::move(request));
        arrived.notify_all();
        if (replies.empty()) {
            return defaultReply;
        }
        Reply reply = std::move(replies.front());
        replies.pop_front();
        return reply;
    }
};

namespace {

// The sizes are compared first, so the loop can index both strings. The casts matter because
// std::tolower is undefined for negative char values.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

std::string ReasonOf(int status) {
    return std::string(http::obsolete_reason(static_cast<http::status>(status)));
}

// One accepted connection: reads requests byte by byte as they come, hands
// each whole one to the server state and plays the reply it gets back.
class Session final : public std::enable_shared_from_this<Session> {
public:
    Session(tcp::socket socket, LoopbackHttpServer::State& state, int index)
        : m_socket(std::move(socket)), m_state(state), m_index(index) {
        StartParser();
    }

    // Cannot be called from the constructor: shared_from_this needs a shared_ptr that already owns
    // the session, so Accept calls it after make_shared. The captured pointer keeps the session
    // alive while the read is pending.
    void Read() {
        m_socket.async_read_some(
            asio::buffer(m_chunk),
            [self = shared_from_this()](boost::system::error_code ec, std::size_t n) {
                // The client closing its end also arrives here as an error. Returning without a
                // new read drops the handler's reference to the session.
                if (ec) {
                    return;
                }
                self->m_pending.append(self->m_chunk.data(), n);
                self->Parse();
            });
    }

private:
    // A Beast parser handles a single message, so each request gets a new one. m_parsed restarts
    // at 0 with it, which is right only if m_pending begins at the new request.
    void StartParser() {
        m_parser.emplace();
        m_parser->eager(true);
        // 4 GiB for the body and 1 MiB for the header, well above Beast's defaults for requests,
        // so large uploads are not refused.
        m_parser->body_limit(std::uint64_t{1} << 32);
        m_parser->header_limit(1024 * 1024);
        m_parsed = 0;
    }

    // Feeds the parser what it has not used yet. If a 200-byte header arrives with 50 of 100 body
    // bytes, m_parsed becomes 250 and Read fetches more; the next 50 bytes are parsed from offset
    // 250 and complete the request.
    void Parse() {
        while (m_parsed < m_pending.size()) {
            boost::beast::error_code ec;
            const std::size_t used = m_parser->put(
                asio::buffer(m_pending.data() + m_parsed, m_pending.size() - m_parsed), ec);
            m_parsed += used;
            // The header is still incomplete. Unused bytes stay in m_pending and are offered again
            // together with the next chunk.
            if (ec == http::error::need_more) {
                break;
            }
            if (ec) {
                Close();
                return;
            }
            if (m_parser->is_done()) {
                Answer();
                return;
            }
            // Without progress or an error the loop would spin forever, so wait for more bytes.
            if (used == 0) {
                break;
            }
        }
        if (m_parser->is_done()) {
            Answer();
            return;
        }
        Read();
    }

    // Copies all it needs out of the parser before StartParser replaces it, as `message` refers
    // into the old one. Bytes beyond m_parsed belong to a following request and stay in m_pending.
    void Answer() {
        const auto& message = m_parser->get();
        LoopbackHttpServer::Request request;
        request.raw = m_pending.substr(0, m_parsed);
        request.method = std::string(message.method_string());
        request.target = std::string(message.target());
        request.version = message.version() == 10 ? "HTTP/1.0" : "HTTP/1.1";
        for (const auto& field : message) {
            request.headers.emplace_back(std::string(field.name_string()),
                                         std::string(field.value()));
        }
        request.body = message.body();
        request.connection = m_index;
        const bool keepAlive = message.keep_alive();
        const std::string version = request.version;
        m_pending.erase(0, m_parsed);
        StartParser();

        const LoopbackHttpServer::Reply reply = m_state.Record(std::move(request));
        using Behaviour = LoopbackHttpServer::Behaviour;
        switch (reply.behaviour) {
        // The pending read keeps the session, and so the connection, alive. A further request on
        // it is still recorded and takes its own reply.
        case Behaviour::NeverAnswer:
            Read();
            return;
        case Behaviour::CloseWithoutAnswer:
            Close();
            return;
        case Behaviour::Reset: {
            boost::system::error_code ignored;
            // Lingering for zero seconds makes close send a TCP reset instead of the normal
            // ending.
            m_socket.set_option(asio::socket_base::linger(true, 0), ignored);
            m_socket.close(ignored);
            return;
        }
        default:
            break;
        }

        std::string head = reply.raw;
        std::string body;
        // Content-Length is taken from the whole body before any halving: a 10-byte body answered
        // by half announces 10 and sends 5.
        if (reply.raw.empty()) {
            head = version + " " + std::to_string(reply.status) + " " + ReasonOf(reply.status) +
                   "\r\nContent-Type: " + reply.contentType +
                   "\r\nContent-Length: " + std::to_string(reply.body.size()) +
                   (keepAlive ? "\r\nConnection: keep-alive" : "\r\nConnection: close") +
                   "\r\n\r\n";
            body = reply.body;
        }
        const bool half = reply.behaviour == Behaviour::AnswerHalfAndStop ||
                          reply.behaviour == Behaviour::AnswerHalfAndClose;
        if (half) {
            body.resize(body.size() / 2);
        }
        m_writes.push_back(std::move(head));
        // Cuts the body into separate writes. For 10 bytes and pieces {3, 4} these are 3, 4 and
        // the remaining 3; for {8, 8} the second is cut to 2 and nothing remains.
        std::size_t at = 0;
        for (const std::size_t piece : reply.pieces) {
            if (at >= body.size()) {
                break;
            }
            m_writes.push_back(body.substr(at, piece));
            at += piece;
        }
        if (at < body.size()) {
            m_writes.push_back(body.substr(at));
        }
        // A raw reply ends in a close even when the client asked for keep-alive, unless the
        // behaviour is AnswerHalfAndStop.
        if (reply.behaviour == Behaviour::AnswerHalfAndStop) {
            m_after = After::Wait;
        } else if (reply.behaviour == Behaviour::AnswerHalfAndClose || !keepAlive ||
                   !reply.raw.empty()) {
            m_after = After::Close;
        } else {
            m_after = After::ReadNext;
        }
        WriteNext();
    }

    // Sends one queued piece at a time, its handler calling back here, and follows m_after once
    // the queue is empty.
    void WriteNext() {
        if (m_writes.empty()) {
            switch (m_after) {
            case After::ReadNext:
                // Parse rather than Read, since the next request may already be in m_pending; with
                // nothing there, Parse goes on to Read.
                Parse();
                return;
            case After::Wait:
                Read();
                return;
            case After::Close:
                Close();
                return;
            }
            return;
        }
        // asio::buffer does not copy, so the piece must stay in a member until the write has
        // finished.
        m_writing = std::move(m_writes.front());
        m_writes.pop_front();
        asio::async_write(m_socket, asio::buffer(m_writing),
                          [self = shared_from_this()](boost::system::error_code ec, std::size_t) {
                              if (ec) {
                                  return;
                              }
                              self->WriteNext();
                          });
    }

    // Errors are ignored because the client may have gone already; the throwing overloads would
    // let an exception escape from the server thread.
    void Close() {
        boost::system::error_code ignored;
        m_socket.shutdown(tcp::socket::shutdown_both, ignored);
        m_socket.close(ignored);
    }

    enum class After { ReadNext, Wait, Close };

    tcp::socket m_socket;
    LoopbackHttpServer::State& m_state;
    int m_index = 0;
    std::array<char, 4096> m_chunk{};
    std::string m_pending;
    std::size_t m_parsed = 0;
    std::optional<http::request_parser<http::string_body>> m_parser;
    std::deque<std::string> m_writes;
    std::string m_writing;
    After m_after = After::ReadNext;
};

// Each accepted connection starts the next accept, so one is pending at a time. An error ends the
// chain.
void Accept(LoopbackHttpServer::State& state) {
    state.acceptor.async_accept([&state](boost::system::error_code ec, tcp::socket socket) {
        if (ec) {
            return;
        }
        int index = 0;
        {
            std::lock_guard lock(state.mutex);
            // Indexes start at 0: the third connection gets 2 while the count becomes 3.
            index = state.connections++;
        }
        std::make_shared<Session>(std::move(socket), state, index)->Read();
        Accept(state);
    });
}

} // namespace

std::string LoopbackHttpServer::Request::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (EqualsIgnoringCase(key, name)) {
            return value;
        }
    }
    return {};
}

LoopbackHttpServer::LoopbackHttpServer() : LoopbackHttpServer(0) {}

// Port 0 lets the system pick a free port, which is read back after binding. Clients can connect
// as soon as the constructor returns, since the socket is listening by then.
LoopbackHttpServer::LoopbackHttpServer(std::uint16_t port) : m_state(std::make_unique<State>()) {
    const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), port);
    m_state->acceptor.open(endpoint.protocol());
    // Must precede bind to have an effect; it lets a port be taken again while old connections on
    // it are still winding down.
    m_state->acceptor.set_option(asio::socket_base::reuse_address(true));
    m_state->acceptor.bind(endpoint);
    m_state->acceptor.listen();
    m_port = m_state->acceptor.local_endpoint().port();
    // Queued before the thread starts, as io.run() returns at once when it has no work.
    Accept(*m_state);
    m_thread = std::thread([state = m_state.get()] { state->io.run(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
    // Stop, then join: State must outlive the thread, which uses it through a plain pointer.
    // Unfinished exchanges are abandoned.
    m_state->io.stop();
    m_thread.join();
}

void LoopbackHttpServer::Enqueue(Reply reply) {
    std::lock_guard lock(m_state->mutex);
    m_state->replies.push_back(std::move(reply));
}

void LoopbackHttpServer::SetDefaultReply(Reply reply) {
    std::lock_guard lock(m_state->mutex);
    m_state->defaultReply = std::move(reply);
}

std::vector<LoopbackHttpServer::Request> LoopbackHttpServer::Requests() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->requests;
}

int LoopbackHttpServer::Connections() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->connections;
}

bool LoopbackHttpServer::WaitForRequests(std::size_t count,
                                         std::chrono::milliseconds timeout) const {
    // Counts all requests since the server started, not since this call: after two earlier ones,
    // waiting for another takes a count of 3. Returns at once if they are already there.
    std::unique_lock lock(m_state->mutex);
    return m_state->arrived.wait_for(lock, timeout,
                                     [&] { return m_state->requests.size() >= count; });
}

} // namespace harvo::test
