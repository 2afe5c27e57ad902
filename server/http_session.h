#pragma once

#include <memory>
#include <optional>
#include <string>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include "server/connection_limiter.h"
#include "server/server_options.h"
#include "server/service_endpoint.h"

namespace harvo::server {

// One client connection: reads requests one after the other (HTTP/1.0
// keep-alive honoured), with the limits of ServerOptions, and writes the
// endpoint's answers. A request that breaks a limit is answered with 4xx and
// the connection closed; one that misses its deadline is cut off unanswered.
class HttpSession final : public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(boost::asio::ip::tcp::socket socket, const ServerOptions& options,
                const ServiceEndpoint& endpoint, std::unique_ptr<ConnectionLimiter::Ticket> ticket);

    void Start();

private:
    void ReadHeader();
    void OnHeader(boost::beast::error_code error);
    void ReadBody();
    void OnBody(boost::beast::error_code error);
    void Refuse(boost::beast::http::status status);
    void Send(HttpResponse response, bool close);
    void OnWritten(bool close, boost::beast::error_code error);
    void Close();

    boost::beast::tcp_stream m_stream;
    const ServerOptions& m_options;
    const ServiceEndpoint& m_endpoint;
    std::unique_ptr<ConnectionLimiter::Ticket> m_ticket;
    std::string m_client;
    boost::beast::flat_buffer m_buffer;
    std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> m_parser;
    std::shared_ptr<HttpResponse> m_response;
};

} // namespace harvo::server
