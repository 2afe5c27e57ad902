#pragma once

#include <mutex>
#include <ostream>
#include <string>
#include <string_view>

#include <boost/beast/http/message.hpp>
#include <boost/beast/http/status.hpp>
#include <boost/beast/http/string_body.hpp>

namespace harvo::server {

class AdminLogins;
class SqliteStore;

// The supervisor's page as answers to HTTP requests: the login, the pages of
// AdminPages, the import form and the exports. Every page but the login and
// its style and script needs the session cookie; every POST needs the
// session's CSRF token (the login form its own, tied to a cookie), so a form
// sent from another site changes nothing. Answers carry a strict content
// security policy: no inline script, nothing from another origin. Knows
// nothing of sockets or limits.
class AdminSite final {
public:
    using Request = boost::beast::http::request<boost::beast::http::string_body>;
    using Response = boost::beast::http::response<boost::beast::http::string_body>;

    // `secureCookie`: the page is served behind TLS, so its cookies are
    // marked Secure and never sent over plain HTTP.
    AdminSite(SqliteStore& store, AdminLogins& logins, std::ostream& log,
              bool secureCookie = false);

    // `waited`: a login from a locked address waited its delay and is
    // checked now.
    Response Handle(const Request& request, const std::string& client, bool waited = false);
    // Whether the request is a login try from a locked address, to be
    // handled after AdminLogins::kLockedDelay with `waited`.
    bool LoginWaits(const Request& request, const std::string& client);
    // Whether the request carries the cookie of a live session.
    bool LoggedIn(const Request& request);
    // A plain text answer with the page's security headers, for refusals.
    static Response Plain(boost::beast::http::status status, unsigned version,
                          const std::string& text);

private:
    Response LoginPage(const Request& request, unsigned status, const std::string& message);
    Response LogIn(const Request& request, const std::string& client, bool waited);
    std::string Cookie(std::string_view name, std::string_view value, bool remove = false) const;
    void Log(const std::string& line);

    SqliteStore& m_store;
    AdminLogins& m_logins;
    std::ostream& m_log;
    std::mutex m_logMutex;
    bool m_secureCookie;
};

} // namespace harvo::server
