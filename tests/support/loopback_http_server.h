#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace harvo::test {

// A small HTTP server on 127.0.0.1 and an ephemeral port for tests of the
// client's exchange. It records every request byte for byte and plays canned
// replies in order, including the ways a real server fails: never answering,
// stopping half-way, closing or resetting the connection. It honours
// keep-alive, so a test can see whether requests shared a connection.
class LoopbackHttpServer final {
public:
    enum class Behaviour {
        Answer,             // status line, headers and the whole body
        NeverAnswer,        // reads the request, then stays silent with the connection open
        AnswerHalfAndStop,  // headers with the full length, half the body, then silence
        AnswerHalfAndClose, // the same, then closes the connection
        CloseWithoutAnswer, // closes the connection after reading the request
        Reset,              // resets the connection after reading the request
    };

    struct Reply {
        Behaviour behaviour = Behaviour::Answer;
        int status = 200;
        std::string body{};
        std::string contentType = "text/xml; charset=utf-8";
        // When not empty, these bytes are written instead of status line,
        // headers and body.
        std::string raw{};
        // Sizes of the pieces the body is written in, each its own write; the
        // rest of the body follows in one more.
        std::vector<std::size_t> pieces{};
    };

    struct Request {
        std::string raw; // every byte the client sent for this request
        std::string method;
        std::string target;
        std::string version; // "HTTP/1.0"
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
        int connection = 0; // index of the connection it came on, in accept order

        // The value of the first header of that name (case-insensitive), or
        // empty.
        std::string header(std::string_view name) const;
    };

    LoopbackHttpServer();
    // On a given port of 127.0.0.1, e.g. the one a real server just left.
    explicit LoopbackHttpServer(std::uint16_t port);
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;
    ~LoopbackHttpServer();

    std::string host() const { return "127.0.0.1"; }
    std::uint16_t port() const { return m_port; }

    // Replies are taken in order, one per request; when none is left the
    // default reply answers (an empty 200 until set otherwise).
    void Enqueue(Reply reply);
    void SetDefaultReply(Reply reply);

    std::vector<Request> Requests() const;
    // Connections accepted so far, including ones that sent nothing.
    int Connections() const;
    // Blocks until `count` requests have arrived or the time is up.
    bool WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const;

    struct State;

private:
    std::unique_ptr<State> m_state;
    std::uint16_t m_port = 0;
    std::thread m_thread;
};

} // namespace harvo::test
