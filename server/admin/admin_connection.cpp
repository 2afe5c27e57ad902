/*
 * Serves one connection as a loop of asynchronous steps: Read starts a request, OnRead gets the
 * site's answer or builds an error, Write sends it, and its handler reads again or closes. Only
 * one step is pending at a time, so the members need no lock. Each pending handler holds a shared
 * pointer to the connection, which therefore has to be owned by one before Start, and is destroyed
 * once no handler is left.
 */
#include "server/admin/admin_connection.h"

#include <boost/asio/dispatch.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/field.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>

namespace harvo::server {

namespace beast = boost::beast;
namespace http = boost::beast::http;

AdminConnection::AdminConnection(boost::asio::ip::tcp::socket socket, AdminSite& site,
                                 std::shared_ptr<std::atomic<int>> open)
    : m_stream(std::move(socket)), m_site(site), m_open(std::move(open)) {
    beast::error_code ignored;
    // The peer may already be gone, in which case the address is unknown and "?" stands for it.
    const auto remote = m_stream.socket().remote_endpoint(ignored);
    m_client = ignored ? std::string("?") : remote.address().to_string();
}

AdminConnection::~AdminConnection() {
    // The constructor does not raise this counter, so the connection must be counted before it is
    // created.
    --*m_open;
}

void AdminConnection::Start() {
    boost::asio::dispatch(m_stream.get_executor(), [self = shared_from_this()] { self->Read(); });
}

void AdminConnection::Read() {
    // A parser serves one message only. The buffer is kept, as it may already hold the start of
    // the next request.
    m_parser.emplace();
    m_parser->header_limit(static_cast<std::uint32_t>(kMaxHeaderBytes));
    m_parser->body_limit(kMaxBodyBytes);
    m_stream.expires_after(kDeadline);
    http::async_read(
        m_stream, m_buffer, *m_parser,
        [self = shared_from_this()](beast::error_code error, std::size_t) { self->OnRead(error); });
}

void AdminConnection::OnRead(beast::error_code error) {
    // The peer has left or the deadline has passed, so no answer is tried.
    if (error == http::error::end_of_stream || error == beast::error::timeout ||
        error == boost::asio::error::operation_aborted || error == boost::asio::error::eof ||
        error == boost::asio::error::connection_reset) {
        return Close();
    }
    if (error) {
        const bool tooLarge =
            error == http::error::body_limit || error == http::error::header_limit;
        // No complete request exists to take the version from, so 11 (HTTP/1.1) is used. The
        // connection ends afterwards, since the start of a next request cannot be found reliably.
        AdminSite::Response response(
            tooLarge ? http::status::payload_too_large : http::status::bad_request, 11);
        response.set(http::field::content_type, "text/plain");
        response.body() = tooLarge ? "The request is too large.\n" : "Bad request\n";
        response.keep_alive(false);
        response.prepare_payload();
        return Write(std::move(response));
    }
    AdminSite::Request request = m_parser->release();
    try {
        Write(m_site.Handle(request, m_client));
    } catch (const std::exception&) {
        AdminSite::Response response(http::status::internal_server_error, request.version());
        response.set(http::field::content_type, "text/plain");
        response.body() = "Internal error\n";
        response.keep_alive(false);
        response.prepare_payload();
        Write(std::move(response));
    }
}

void AdminConnection::Write(AdminSite::Response response) {
    // The write refers to the message until it completes, so a member keeps it alive.
    m_response = std::make_shared<AdminSite::Response>(std::move(response));
    m_stream.expires_after(kDeadline);
    http::async_write(m_stream, *m_response,
                      [self = shared_from_this()](beast::error_code error, std::size_t) {
                          // Read before the reset, which destroys the response.
                          const bool close = !self->m_response->keep_alive();
                          self->m_response.reset();
                          if (error || close) {
                              return self->Close();
                          }
                          self->Read();
                      });
}

void AdminConnection::Close() {
    beast::error_code ignored;
    m_stream.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_send, ignored);
    m_stream.close();
}

} // namespace harvo::server
