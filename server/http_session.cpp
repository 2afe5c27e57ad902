/*
 * Runs one connection as a chain of asynchronous steps: read a head, check it, read the body, let
 * the endpoint answer, write, then start again or close. Each step is started by the one before,
 * and its handler holds a shared pointer that keeps the session alive while the operation is
 * pending. Failures leave the chain through Refuse, which answers and then closes, or through
 * Close alone.
 */
#include "server/http_session.h"

#include <exception>

#include <boost/asio/dispatch.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/field.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>

namespace harvo::server {

namespace beast = boost::beast;
namespace http = boost::beast::http;

HttpSession::HttpSession(boost::asio::ip::tcp::socket socket, const ServerOptions& options,
                         const ServiceEndpoint& endpoint,
                         std::unique_ptr<ConnectionLimiter::Ticket> ticket)
    : m_stream(std::move(socket)), m_options(options), m_endpoint(endpoint),
      m_ticket(std::move(ticket)) {
    // The peer may have gone already; the session still starts, with "?" as its client.
    beast::error_code ignored;
    const auto remote = m_stream.socket().remote_endpoint(ignored);
    m_client = ignored ? std::string("?") : remote.address().to_string();
}

void HttpSession::Start() {
    boost::asio::dispatch(m_stream.get_executor(),
                          [self = shared_from_this()] { self->ReadHeader(); });
}

void HttpSession::ReadHeader() {
    // A parser serves one message, so each request gets a new one with its limits set before
    // reading. The buffer is kept, since it may already hold the start of the next request.
    m_parser.emplace();
    m_parser->header_limit(static_cast<std::uint32_t>(m_options.maxHeaderBytes));
    m_parser->body_limit(m_options.maxBodyBytes);
    // One deadline for the whole request, not per read: dripping a byte now
    // and then does not keep the connection.
    m_stream.expires_after(m_options.requestTimeout);
    http::async_read_header(m_stream, m_buffer, *m_parser,
                            [self = shared_from_this()](beast::error_code error, std::size_t) {
                                self->OnHeader(error);
                            });
}

void HttpSession::OnHeader(beast::error_code error) {
    if (error == http::error::header_limit) {
        return Refuse(http::status::request_header_fields_too_large);
    }
    // A Content-Length above the limit is caught here, before the client is told to send its body.
    if (error == http::error::body_limit) {
        return Refuse(http::status::payload_too_large);
    }
    // The client is gone or out of time, so nothing is written. A head cut off midway by the
    // client's closing arrives as a different error and gets the 400 below.
    if (error == http::error::end_of_stream || error == beast::error::timeout ||
        error == boost::asio::error::operation_aborted || error == boost::asio::error::eof ||
        error == boost::asio::error::connection_reset) {
        return Close();
    }
    if (error) {
        return Refuse(http::status::bad_request);
    }
    const auto& header = m_parser->get();
    std::size_t fields = 0;
    std::size_t lengths = 0;
    // Repeated fields are separate entries: three fields, two of them Content-Length, give fields
    // 3 and lengths 2.
    for (const auto& field : header) {
        ++fields;
        if (field.name() == http::field::content_length) {
            ++lengths;
        }
    }
    if (fields > m_options.maxHeaderFields) {
        return Refuse(http::status::request_header_fields_too_large);
    }
    // Two Content-Length fields are how requests are smuggled past proxies;
    // refuse them even when they agree.
    if (lengths > 1) {
        return Refuse(http::status::bad_request);
    }
    // Such a client may hold its body back until the interim answer arrives, so the body is read
    // only after that write. The handler's copy of the pointer keeps the message alive until then.
    if (beast::iequals(header[http::field::expect], "100-continue")) {
        auto proceed = std::make_shared<http::response<http::empty_body>>(http::status::continue_,
                                                                          header.version());
        http::async_write(
            m_stream, *proceed,
            [self = shared_from_this(), proceed](beast::error_code written, std::size_t) {
                if (written) {
                    return self->Close();
                }
                self->ReadBody();
            });
        return;
    }
    ReadBody();
}

// Continues with the same parser, so the limits and the deadline set in ReadHeader still apply.
void HttpSession::ReadBody() {
    http::async_read(
        m_stream, m_buffer, *m_parser,
        [self = shared_from_this()](beast::error_code error, std::size_t) { self->OnBody(error); });
}

void HttpSession::OnBody(beast::error_code error) {
    // A chunked body declares no length up front, so its excess shows only while it is read.
    if (error == http::error::body_limit) {
        return Refuse(http::status::payload_too_large);
    }
    if (error == beast::error::timeout || error == boost::asio::error::operation_aborted ||
        error == boost::asio::error::connection_reset) {
        return Close();
    }
    if (error) {
        return Refuse(http::status::bad_request);
    }
    HttpRequest request = m_parser->release();
    try {
        HttpResponse response = m_endpoint.Handle(request, m_client);
        // Taken before the move on the next line hands the response away.
        const bool close = !response.keep_alive();
        Send(std::move(response), close);
    } catch (const std::exception&) {
        // Out of memory or the like while answering: this request fails, the
        // service goes on.
        Refuse(http::status::internal_server_error);
    }
}

// Always closes: part of the refused request may still be unread and would otherwise be parsed as
// the next one.
void HttpSession::Refuse(http::status status) {
    HttpResponse response(status, 11);
    response.set(http::field::server, "harvo-server");
    response.set(http::field::content_type, "text/plain");
    response.keep_alive(false);
    response.body() = std::string(http::obsolete_reason(status)) + "\n";
    response.prepare_payload();
    Send(std::move(response), true);
}

void HttpSession::Send(HttpResponse response, bool close) {
    // The write only refers to the message, so the member owns it until OnWritten.
    m_response = std::make_shared<HttpResponse>(std::move(response));
    // Replaces the request's deadline, so time spent reading does not shorten the write.
    m_stream.expires_after(m_options.writeTimeout);
    http::async_write(m_stream, *m_response,
                      [self = shared_from_this(), close](beast::error_code error, std::size_t) {
                          self->OnWritten(close, error);
                      });
}

void HttpSession::OnWritten(bool close, beast::error_code error) {
    m_response.reset();
    if (error || close) {
        return Close();
    }
    ReadHeader();
}

// Starts no further operation, so the session, and its ticket with it, goes once the last handler
// lets go of it.
void HttpSession::Close() {
    beast::error_code ignored;
    m_stream.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_send, ignored);
    m_stream.close();
}

} // namespace harvo::server
