#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/status.hpp>

#include "server/http/connection_limiter.h"
#include "server/http/http_handler.h"
#include "server/http/request_reader.h"
#include "server/http/server_options.h"

namespace harvo::server {

// One client connection: reads requests one after the other (HTTP/1.0
// keep-alive honoured) through a RequestReader with the limits of
// ServerOptions, and writes the endpoint's answers. A request that breaks a
// limit is answered with 4xx (501 for a transfer coding the service does not
// implement) and the connection closed; one that misses its deadline is cut off
// unanswered, and so is a connection idle beyond the idle time-out or asked
// to give way to a new one. The bytes held for one connection stay bounded by the limits.
class HttpSession final : public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(boost::asio::ip::tcp::socket socket, const ServerOptions& options,
                const HttpHandler& handler, std::unique_ptr<ConnectionLimiter::Ticket> ticket);

    void Start();

private:
    void ReadRequest();
    using Clock = std::chrono::steady_clock;

    void StartDeadline();
    void StartBody();
    void ExtendBodyDeadline();
    void Parse();
    void ReadMore();
    void OnRead(boost::beast::error_code error, std::size_t bytes);
    void Proceed(const RequestReader::Progress& progress);
    void Answer();
    void Refuse(boost::beast::http::status status);
    void Send(HttpResponse response, bool close);
    void OnWritten(bool close, boost::beast::error_code error);
    static bool Reset(boost::beast::error_code error);
    bool AllAcknowledged();
    void WatchAcknowledgement();
    // The client took the answer of the last write, or did not.
    void Taken();
    void Lost();
    void Linger();
    void Close();

    boost::beast::tcp_stream m_stream;
    boost::asio::steady_timer m_acknowledged;
    const ServerOptions& m_options;
    const HttpHandler& m_handler;
    std::unique_ptr<ConnectionLimiter::Ticket> m_ticket;
    std::string m_client;
    // The address the connection reached, "HOST:PORT".
    std::string m_local;
    RequestReader m_reader;
    boost::beast::flat_buffer m_buffer;
    std::shared_ptr<HttpResponse> m_response;
    // Waiting for the first byte of a request.
    bool m_idle = false;
    // Reading a request's body, `m_bodyBytes` of it so far.
    bool m_inBody = false;
    // The head's deadline is yet to be set on the stream.
    bool m_headDeadlinePending = false;
    std::size_t m_bodyBytes = 0;
    Clock::time_point m_requestStart;
    Clock::time_point m_bodyStart;
    // The write whose answer went out last, its delivery open until the
    // client shows it took it (its next request, an orderly close, every
    // byte acknowledged), which marks it delivered, or did not (a write
    // error, a reset first, bytes left unacknowledged), which marks it
    // undelivered: the same request sent again then gets the remembered
    // answer.
    std::optional<ServiceOutcome::Remembered> m_unsure;
};

} // namespace harvo::server
