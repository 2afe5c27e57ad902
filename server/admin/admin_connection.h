#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include "server/admin/admin_site.h"

namespace harvo::server {

// One browser connection to the supervisor's page: reads requests one after
// the other with bounded heads and bodies and a deadline for each whole
// request, and writes the site's answers.
class AdminConnection final : public std::enable_shared_from_this<AdminConnection> {
public:
    static constexpr std::size_t kMaxHeaderBytes = 16 * 1024;
    // An upload arrives as a form field, percent-encoded.
    static constexpr std::size_t kMaxBodyBytes = 64 * 1024 * 1024;
    static constexpr std::chrono::seconds kDeadline{120};

    AdminConnection(boost::asio::ip::tcp::socket socket, AdminSite& site,
                    std::shared_ptr<std::atomic<int>> open);
    ~AdminConnection();

    void Start();

private:
    void Read();
    void OnRead(boost::beast::error_code error);
    void Write(AdminSite::Response response);
    void Close();

    boost::beast::tcp_stream m_stream;
    AdminSite& m_site;
    std::shared_ptr<std::atomic<int>> m_open;
    std::string m_client;
    boost::beast::flat_buffer m_buffer;
    std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> m_parser;
    std::shared_ptr<AdminSite::Response> m_response;
};

} // namespace harvo::server
