#pragma once

#include <mutex>
#include <ostream>
#include <string>

#include <boost/beast/http/message.hpp>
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

    AdminSite(SqliteStore& store, AdminLogins& logins, std::ostream& log);

    Response Handle(const Request& request, const std::string& client);

private:
    Response LoginPage(const Request& request, unsigned status, const std::string& message);
    Response LogIn(const Request& request, const std::string& client);
    void Log(const std::string& line);

    SqliteStore& m_store;
    AdminLogins& m_logins;
    std::ostream& m_log;
    std::mutex m_logMutex;
};

} // namespace harvo::server
