#include "http_client.h"

#include <sys/socket.h>
#include <sys/time.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include "wire/service_constants.h"

namespace harvo::server::testing {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

struct HttpClient::Impl {
    asio::io_context context;
    // Built from `context`, so it must stay declared after it; it is then also destroyed first.
    tcp::socket socket{context};
    // May hold bytes read beyond the end of one answer, which the next read has to start with.
    boost::beast::flat_buffer buffer;
    std::uint16_t port = 0;
    std::string from;

    void Connect() {
        boost::system::error_code ignored;
        socket.close(ignored);
        socket = tcp::socket(context);
        if (!from.empty()) {
            // bind needs an open socket, while connect would open one by itself. Port 0 lets the
            // system pick a free port, so `from` fixes the address alone, which must be IPv4.
            socket.open(tcp::v4());
            socket.bind(tcp::endpoint(asio::ip::make_address(from), 0));
        }
        socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
        timeval timeout{10, 0};
        setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        // Bytes left from the old connection would otherwise be read as the start of the next
        // answer.
        buffer.clear();
    }

    HttpAnswer ReadAnswer() {
        HttpAnswer answer;
        http::response_parser<http::string_body> parser;
        // Raises Beast's default limit for responses; an answer over the limit ends in an error
        // and would look like a closed connection.
        parser.body_limit(256 * 1024 * 1024);
        boost::system::error_code error;
        http::read(socket, buffer, parser, error);
        // Part of an answer is dropped: the status stays 0 and the body empty.
        if (error) {
            answer.closed = true;
            return answer;
        }
        const auto& response = parser.get();
        answer.status = static_cast<int>(response.result_int());
        answer.body = response.body();
        answer.connection = std::string(response[http::field::connection]);
        answer.retryAfter = std::string(response[http::field::retry_after]);
        answer.frameOptions = std::string(response["X-Frame-Options"]);
        answer.securityPolicy = std::string(response["Content-Security-Policy"]);
        answer.cookie = std::string(response[http::field::set_cookie]);
        // Closing here is what makes the next call see a closed socket and connect anew.
        if (!response.keep_alive()) {
            boost::system::error_code ignored;
            socket.close(ignored);
        }
        return answer;
    }
};

// Connects at once, so constructing a client throws when nothing listens on the port.
HttpClient::HttpClient(std::uint16_t port, std::string_view from)
    : m_impl(std::make_unique<Impl>()) {
    m_impl->port = port;
    m_impl->from = std::string(from);
    m_impl->Connect();
}

// Defined here because unique_ptr needs the complete Impl to delete it.
HttpClient::~HttpClient() = default;

bool HttpClient::Send(std::string_view body, std::string_view soapAction, std::string_view path) {
    if (!m_impl->socket.is_open()) {
        m_impl->Connect();
    }
    // The 10 means HTTP/1.0, where a connection ends after one answer unless keep-alive is asked
    // for, as is done below.
    http::request<http::string_body> request(
        http::verb::post, boost::beast::string_view(path.data(), path.size()), 10);
    request.set(http::field::host, "127.0.0.1:" + std::to_string(m_impl->port));
    request.set(http::field::accept, "text/xml");
    request.set(http::field::content_type, "text/xml; charset=ISO-8859-1");
    request.set(http::field::connection, "keep-alive");
    request.set("SOAPAction", boost::beast::string_view(soapAction.data(), soapAction.size()));
    request.body() = std::string(body);
    // Sets Content-Length from the body, so it must come after the body is assigned.
    request.prepare_payload();
    boost::system::error_code error;
    http::write(m_impl->socket, request, error);
    return !error;
}

HttpAnswer HttpClient::Post(std::string_view body, std::string_view soapAction,
                            std::string_view path) {
    if (!Send(body, soapAction, path)) {
        HttpAnswer closed;
        closed.closed = true;
        return closed;
    }
    return m_impl->ReadAnswer();
}

std::optional<std::string> HttpClient::PostAndCut(std::string_view body, CutAfter cut) {
    std::optional<std::string> arrived;
    if (Send(body)) {
        if (cut == CutAfter::WholeAnswer) {
            HttpAnswer answer = m_impl->ReadAnswer();
            if (!answer.closed) {
                arrived = std::move(answer.body);
            }
        } else {
            char bytes[64];
            boost::system::error_code error;
            // Returns as soon as some bytes are there, so this may be less than the status line.
            const std::size_t read = m_impl->socket.read_some(asio::buffer(bytes), error);
            if (read > 0) {
                arrived = std::string(bytes, read);
            }
        }
    }
    boost::system::error_code ignored;
    if (m_impl->socket.is_open()) {
        // Lingering for zero seconds makes close send a reset instead of an orderly end, so it
        // must be set first. ReadAnswer may already have closed the socket, hence the check.
        m_impl->socket.set_option(asio::socket_base::linger(true, 0), ignored);
    }
    m_impl->socket.close(ignored);
    return arrived;
}

HttpAnswer HttpClient::Get(std::string_view target) {
    if (!m_impl->socket.is_open()) {
        m_impl->Connect();
    }
    http::request<http::empty_body> request(
        http::verb::get, boost::beast::string_view(target.data(), target.size()), 11);
    request.set(http::field::host, "127.0.0.1:" + std::to_string(m_impl->port));
    // Unlike Send, this throws when the write fails.
    http::write(m_impl->socket, request);
    return m_impl->ReadAnswer();
}

ClientAnswer HttpClient::Call(std::string_view function, std::string_view body,
                              const Device& device) {
    // An unknown function is still sent; its answer is then read with an empty root name.
    const wire::ServiceFunction* known = wire::FindServiceFunction(function);
    const HttpAnswer answer = Post(Envelope(ServiceHeader(function, device), body));
    return ClientAnswer::Read(answer.body, known ? known->answerRoot : "");
}

HttpAnswer HttpClient::Raw(std::string_view bytes, AfterSending after) {
    if (!m_impl->socket.is_open()) {
        m_impl->Connect();
    }
    boost::system::error_code error;
    // A write error is not reported: a server may refuse a request and answer before taking all of
    // it, so the answer is read regardless.
    asio::write(m_impl->socket, asio::buffer(bytes.data(), bytes.size()), error);
    if (after == AfterSending::HalfClose) {
        m_impl->socket.shutdown(tcp::socket::shutdown_send, error);
    }
    return m_impl->ReadAnswer();
}

HttpAnswer RawExchange(std::uint16_t port, std::string_view bytes, HttpClient::AfterSending after) {
    // A fresh client for the exchange keeps one request's leftovers away from the next; its
    // connection ends on return.
    HttpClient client(port);
    return client.Raw(bytes, after);
}

} // namespace harvo::server::testing
