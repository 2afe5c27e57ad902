/*
 * Guards and answers the requests of the supervisor's page. BeforeBody sees the head alone and
 * either answers at once or lets the body come, under a limit; Handle then answers the full
 * request, immediately or after the delay of a locked login. Both paths of Handle end in Answer,
 * which turns exceptions into a 500 reply.
 */
#include "server/admin/admin_handler.h"

#include <algorithm>
#include <exception>

#include <memory>

#include <boost/asio/steady_timer.hpp>
#include <boost/beast/http/verb.hpp>

#include "server/admin/admin_logins.h"

namespace harvo::server {

namespace http = boost::beast::http;

std::optional<HttpResponse> AdminHandler::BeforeBody(const HttpRequest& head,
                                                     std::size_t& bodyLimit) const {
    const std::string_view target(head.target().data(), head.target().size());
    // "/import?a=1" gives "/import"; without a question mark the whole target is the path.
    const std::string_view path = target.substr(0, target.find('?'));
    if (head.method() == http::verb::post && path == "/import" && m_site.LoggedIn(head)) {
        // The caller's limit stays as it is, for the upload.
        return std::nullopt;
    }
    if (path != "/login" && !m_site.LoggedIn(head)) {
        // Nothing but the login is read from someone not logged in.
        return m_site.Handle(HttpRequest(head.method(), head.target(), head.version()), "");
    }
    // The limit is only ever lowered: 1 MiB becomes 64 KiB, 32 KiB stays.
    bodyLimit = std::min(bodyLimit, kFormBytes);
    return std::nullopt;
}

void AdminHandler::Handle(const HttpRequest& request, const std::string& client, const std::string&,
                          const ServiceEndpoint::Resume& resume,
                          ServiceEndpoint::Answered answered) const {
    if (m_site.LoginWaits(request, client)) {
        // Checked after the delay, on the connection's own thread; no thread
        // waits meanwhile.
        auto timer = std::make_shared<boost::asio::steady_timer>(m_timers);
        timer->expires_after(AdminLogins::kLockedDelay);
        timer->async_wait([this, timer, resume, request = std::make_shared<HttpRequest>(request),
                           client, answered = std::move(answered)](boost::system::error_code) {
            resume([this, request, client, answered] {
                // True tells the site the delay is served, so the password is checked even if the
                // address is still locked.
                answered(Answer(*request, client, true), std::nullopt);
            });
        });
        return;
    }
    answered(Answer(request, client, false), std::nullopt);
}

HttpResponse AdminHandler::Answer(const HttpRequest& request, const std::string& client,
                                  bool waited) const {
    HttpResponse response = [&] {
        try {
            return m_site.Handle(request, client, waited);
        } catch (const std::exception&) {
            HttpResponse failed = AdminSite::Plain(http::status::internal_server_error,
                                                   request.version(), "Internal error\n");
            failed.keep_alive(false);
            return failed;
        }
    }();
    return response;
}

HttpResponse AdminHandler::Refusal(http::status status) const {
    const bool tooLarge = status == http::status::payload_too_large ||
                          status == http::status::request_header_fields_too_large;
    // There is no parsed request here, so the version is fixed at HTTP/1.1.
    return AdminSite::Plain(status, 11,
                            tooLarge ? "The request is too large.\n"
                                     : std::string(http::obsolete_reason(status)) + "\n");
}

} // namespace harvo::server
