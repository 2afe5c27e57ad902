#include "server/admin/admin_handler.h"

#include <algorithm>
#include <exception>

#include <boost/beast/http/verb.hpp>

namespace harvo::server {

namespace http = boost::beast::http;

std::optional<HttpResponse> AdminHandler::BeforeBody(const HttpRequest& head,
                                                     std::size_t& bodyLimit) const {
    const std::string_view target(head.target().data(), head.target().size());
    const std::string_view path = target.substr(0, target.find('?'));
    if (head.method() == http::verb::post && path == "/import" && m_site.LoggedIn(head)) {
        return std::nullopt;
    }
    if (path != "/login" && !m_site.LoggedIn(head)) {
        // Nothing but the login is read from someone not logged in.
        return m_site.Handle(HttpRequest(head.method(), head.target(), head.version()), "");
    }
    bodyLimit = std::min(bodyLimit, kFormBytes);
    return std::nullopt;
}

void AdminHandler::Handle(const HttpRequest& request, const std::string& client,
                          const ServiceEndpoint::Resume&,
                          ServiceEndpoint::Answered answered) const {
    HttpResponse response = [&] {
        try {
            return m_site.Handle(request, client);
        } catch (const std::exception&) {
            HttpResponse failed = AdminSite::Plain(http::status::internal_server_error,
                                                   request.version(), "Internal error\n");
            failed.keep_alive(false);
            return failed;
        }
    }();
    answered(std::move(response), std::nullopt);
}

HttpResponse AdminHandler::Refusal(http::status status) const {
    const bool tooLarge = status == http::status::payload_too_large ||
                          status == http::status::request_header_fields_too_large;
    return AdminSite::Plain(status, 11,
                            tooLarge ? "The request is too large.\n"
                                     : std::string(http::obsolete_reason(status)) + "\n");
}

} // namespace harvo::server
