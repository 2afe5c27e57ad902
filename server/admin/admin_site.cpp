/*
 * Turns each HTTP request for the supervisor's page into a complete response. Handle splits the
 * target and answers the style, script, icon and login without a session; past those it needs a
 * live session, then a matching token for a POST, and only then acquires the store and picks the
 * page. HTML pages are put together by Document, and all responses start in Secured, which sets
 * the common headers. Serving threads share one object: the log has its own mutex here, while
 * sessions and login tries are kept by AdminLogins.
 */
#include "server/admin/admin_site.h"

#include <ctime>
#include <exception>
#include <optional>
#include <string_view>

#include <boost/beast/http/field.hpp>
#include <boost/beast/http/status.hpp>
#include <boost/beast/http/verb.hpp>

#include "server/admin/admin_assets.h"
#include "server/admin/admin_logins.h"
#include "server/admin/admin_pages.h"
#include "server/admin/html_text.h"
#include "server/engines/sqlite/sqlite_store.h"
#include "server/exchange/csv_kinds.h"
#include "server/exchange/warehouse_exporter.h"
#include "server/exchange/warehouse_importer.h"

namespace harvo::server {

namespace {

namespace http = boost::beast::http;
using Request = AdminSite::Request;
using Response = AdminSite::Response;

// The session cookie stands for a logged-in session. The login cookie ties the login form to the
// browser that fetched it and is removed once a login succeeds.
constexpr std::string_view kSessionCookie = "harvo_session";
constexpr std::string_view kLoginCookie = "harvo_login";

// The result points into the given text, so it must not outlive the request it came from.
std::string_view View(boost::beast::string_view text) {
    return {text.data(), text.size()};
}

// Pages, redirects, exports and refusals all start here, so a header set here reaches each of
// them. prepare_payload follows the body because it derives Content-Length from it; a caller that
// changes the body later has to call it again.
Response Secured(http::status status, unsigned version, std::string body, std::string_view type) {
    Response response(status, version);
    response.set(http::field::server, "harvo-server");
    response.set(http::field::content_type, std::string(type));
    response.set(http::field::cache_control, "no-store");
    // Inline styles are blocked as well as inline scripts, so a page that needs either has to get
    // it from the files under /static.
    response.set("Content-Security-Policy",
                 "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
                 "connect-src 'self'; form-action 'self'; frame-ancestors 'none'; base-uri 'none'");
    response.set("X-Content-Type-Options", "nosniff");
    response.set("X-Frame-Options", "DENY");
    response.set("Referrer-Policy", "no-referrer");
    response.body() = std::move(body);
    response.prepare_payload();
    return response;
}

// Follows the client on whether the connection stays open. The version is set first, since
// keep_alive writes the Connection header differently for HTTP 1.0 and 1.1.
Response Reply(const Request& request, http::status status, std::string body,
               std::string_view type = "text/html; charset=utf-8") {
    Response response = Secured(status, request.version(), std::move(body), type);
    response.keep_alive(request.keep_alive());
    return response;
}

// 303 makes the browser fetch the target with GET even after a POST, so reloading the page after a
// login does not send the password again.
Response Redirect(const Request& request, std::string_view to) {
    Response response = Reply(request, http::status::see_other, "");
    response.set(http::field::location, std::string(to));
    return response;
}

// Only the title is escaped here. The header and main parts are inserted as markup, so whoever
// builds them must already have escaped text from the warehouse or a request.
std::string Document(std::string_view title, std::string_view header, std::string_view main) {
    return "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><meta "
           "name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>Harvo · " +
           HtmlText::Escape(title) +
           "</title><link rel=\"stylesheet\" href=\"/static/admin.css\"><script "
           "src=\"/static/admin.js\" defer></script></head><body>" +
           std::string(header) + "<main>" + std::string(main) + "</main></body></html>";
}

// The current path is compared with the links to mark the open page; an empty one marks none.
// Logging out is a form with the session's token because it is a POST, which Handle refuses
// without that token.
std::string Header(std::string_view current, std::string_view csrf) {
    const std::pair<std::string_view, std::string_view> links[] = {
        {"/lists", "Pick lists"}, {"/stock", "Stock"},   {"/ledger", "Ledger"},
        {"/devices", "Devices"},  {"/import", "Import"},
    };
    std::string html = "<header><strong>Harvo</strong><nav>";
    for (const auto& [path, text] : links) {
        html += "<a href=\"" + std::string(path) + "\"" +
                (path == current ? " aria-current=\"page\"" : "") + ">" + std::string(text) +
                "</a>";
    }
    html += "</nav><form method=\"post\" action=\"/logout\"><input type=\"hidden\" "
            "name=\"csrf\" value=\"" +
            HtmlText::Escape(csrf) + "\"><button>Log out</button></form></header>";
    return html;
}

// A missing field reads as an empty one, so callers cannot tell the two apart.
std::string Field(const FormFields& fields, std::string_view name) {
    const auto found = fields.find(name);
    return found == fields.end() ? std::string() : found->second;
}

// Compares only the beginning, since a parameter such as charset may follow the media type.
bool IsForm(const Request& request) {
    const std::string_view type = View(request[http::field::content_type]);
    return type.starts_with("application/x-www-form-urlencoded");
}

} // namespace

AdminSite::AdminSite(SqliteStore& store, AdminLogins& logins, std::ostream& log, bool secureCookie)
    : m_store(store), m_logins(logins), m_log(log), m_secureCookie(secureCookie) {}

// Setting and removing share the same path, because a browser replaces a cookie only when name,
// domain and path match. Max-Age=0 makes it drop the cookie at once; without it the cookie has no
// lifetime of its own and ends with the browser's session.
std::string AdminSite::Cookie(std::string_view name, std::string_view value, bool remove) const {
    return std::string(name) + "=" + std::string(value) + "; Path=/; HttpOnly; SameSite=Strict" +
           (m_secureCookie ? "; Secure" : "") + (remove ? "; Max-Age=0" : "");
}

// Needs only a version, not a request, and tells the client that the connection closes after this
// answer.
Response AdminSite::Plain(http::status status, unsigned version, const std::string& text) {
    Response response = Secured(status, version, text, "text/plain; charset=utf-8");
    response.keep_alive(false);
    return response;
}

// AdminLogins gives a token only for a live session, so having one is the whole test; Handle
// relies on the same rule.
bool AdminSite::LoggedIn(const Request& request) {
    return m_logins.Csrf(HtmlText::Cookie(View(request[http::field::cookie]), kSessionCookie))
        .has_value();
}

// The stamp is built in locals before the lock is taken, with gmtime_r because gmtime would share
// one result between threads. The mutex keeps lines of different threads from mixing, and the
// flush puts each line out at once.
void AdminSite::Log(const std::string& line) {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
    std::lock_guard lock(m_logMutex);
    m_log << stamp << " admin " << line << "\n" << std::flush;
}

// Puts one token both into the hidden field and into the login cookie; LogIn later compares the
// two. The message is plain text and is escaped here.
Response AdminSite::LoginPage(const Request& request, unsigned status, const std::string& message) {
    // A browser fetches more than the page (its icon, a second tab); they all
    // share the one token of the cookie it already holds.
    std::string token = HtmlText::Cookie(View(request[http::field::cookie]), kLoginCookie);
    // The cookie holds whatever the client sent, and the token goes unescaped into the page and
    // into Set-Cookie, so it is reused only if it is exactly 64 lower-case hex digits. A missing
    // cookie has length 0 and gets a new token the same way.
    if (token.size() != 64 || token.find_first_not_of("0123456789abcdef") != std::string::npos) {
        token = AdminLogins::NewToken();
    }
    const std::string main =
        "<form class=\"login\" method=\"post\" action=\"/login\"><h1>Harvo supervisor</h1>" +
        (message.empty()
             ? std::string()
             : "<p class=\"bad\" id=\"login-message\">" + HtmlText::Escape(message) + "</p>") +
        "<input type=\"hidden\" name=\"csrf\" value=\"" + token +
        "\"><label>Password<input type=\"password\" name=\"password\" id=\"password\" "
        "autocomplete=\"current-password\" autofocus required></label><button "
        "id=\"login-button\">Log in</button></form>";
    Response response = Reply(request, static_cast<http::status>(status),
                              Document("Log in", "<header><strong>Harvo</strong></header>", main));
    response.set(http::field::set_cookie, Cookie(kLoginCookie, token));
    return response;
}

// The form's token is checked before the password, so a form without it never reaches AdminLogins
// as a try. Failures show the login page again, each with its own status: 403 for the token, 401
// for a wrong password, 429 while the client still has to wait.
Response AdminSite::LogIn(const Request& request, const std::string& client, bool waited) {
    const auto form = IsForm(request) ? HtmlText::Form(request.body()) : std::nullopt;
    const std::string cookie = HtmlText::Cookie(View(request[http::field::cookie]), kLoginCookie);
    if (!form || !AdminLogins::SameToken(Field(*form, "csrf"), cookie)) {
        Log(client + " login refused: form without its token");
        return LoginPage(request, 403, "The form was out of date. Please try again.");
    }
    const auto attempt = m_logins.LogIn(client, Field(*form, "password"), waited);
    switch (attempt.result) {
    case AdminLogins::Result::Accepted: {
        Log(client + " logged in");
        Response response = Redirect(request, "/lists");
        response.set(http::field::set_cookie, Cookie(kSessionCookie, attempt.session));
        // insert adds a second Set-Cookie header; set would replace the one that carries the
        // session.
        response.insert(http::field::set_cookie, Cookie(kLoginCookie, "", true));
        return response;
    }
    case AdminLogins::Result::Refused:
        Log(client + " login refused: wrong password");
        // With a wait of 30 the page tells the user to wait 30 seconds; with 0 it only says that
        // the password was wrong.
        return LoginPage(request, 401,
                         attempt.wait.count() > 0
                             ? "Wrong password. Too many wrong passwords: wait " +
                                   std::to_string(attempt.wait.count()) + " seconds."
                             : "Wrong password.");
    case AdminLogins::Result::Throttled:
        Log(client + " login refused: waiting after wrong passwords");
        return LoginPage(request, 429,
                         "Too many wrong passwords: wait " + std::to_string(attempt.wait.count()) +
                             " seconds.");
    }
    return LoginPage(request, 500, "");
}

// The path is cut at the question mark just as in Handle. Otherwise /login?x=1 would be treated as
// a login there but skip the delay here.
bool AdminSite::LoginWaits(const Request& request, const std::string& client) {
    const std::string_view target = View(request.target());
    return request.method() == http::verb::post && target.substr(0, target.find('?')) == "/login" &&
           m_logins.Locked(client);
}

Response AdminSite::Handle(const Request& request, const std::string& client, bool waited) {
    const std::string_view target = View(request.target());
    const std::size_t question = target.find('?');
    // For /lists?a=1 the path is /lists and the query a=1. Without a question mark the position is
    // npos, and substr then returns the whole target.
    const std::string_view path = target.substr(0, question);
    // A missing query becomes an empty view, which Form reads as no fields. Only an unreadable
    // query gives nullopt, and that is a 400 on every path.
    const auto query = HtmlText::Form(
        question == std::string_view::npos ? std::string_view() : target.substr(question + 1));
    const bool get = request.method() == http::verb::get;
    const bool post = request.method() == http::verb::post;
    if (!query) {
        return Reply(request, http::status::bad_request, "Bad request\n", "text/plain");
    }
    // The login page links this file and the script below, so both come before the session check;
    // behind it the login would have neither.
    if (get && path == "/static/admin.css") {
        return Reply(request, http::status::ok, std::string(AdminAssets::Css()),
                     "text/css; charset=utf-8");
    }
    if (get && path == "/static/admin.js") {
        return Reply(request, http::status::ok, std::string(AdminAssets::Script()),
                     "text/javascript; charset=utf-8");
    }
    // Browsers ask for the icon on their own. Answering here keeps that request from being
    // redirected to the login page further down.
    if (path == "/favicon.ico") {
        return Reply(request, http::status::not_found, "Not found\n", "text/plain");
    }
    if (path == "/login") {
        if (post) {
            return LogIn(request, client, waited);
        }
        return LoginPage(request, 200, "");
    }
    const std::string session =
        HtmlText::Cookie(View(request[http::field::cookie]), kSessionCookie);
    // The page's script marks the requests it sends to refresh a page on its
    // own; an open tab must not keep a session alive for ever.
    const bool selfRefresh = get && request.find("X-Harvo-Refresh") != request.end();
    // The token does two jobs: having one shows that the session is live, and its value is what
    // the pages embed and a POST must send back.
    const auto csrf = m_logins.Csrf(session, selfRefresh ? AdminLogins::Use::BySelfRefresh
                                                         : AdminLogins::Use::ByPerson);
    // A GET loses nothing by going to the login. Other requests may carry input, so they are told
    // that nothing was done instead of being redirected.
    if (!csrf) {
        if (get) {
            return Redirect(request, "/login");
        }
        return Reply(request, http::status::forbidden,
                     "Not logged in: nothing was changed. Log in again at /login.\n",
                     "text/plain; charset=utf-8");
    }
    // Stays empty for a GET. Past this check every POST has a readable form, so the POST branches
    // below use it without testing again.
    std::optional<FormFields> form;
    if (post) {
        form = IsForm(request) ? HtmlText::Form(request.body()) : std::nullopt;
        if (!form || !AdminLogins::SameToken(Field(*form, "csrf"), *csrf)) {
            Log(client + " " + std::string(path) + " refused: form without its token");
            return Reply(request, http::status::forbidden,
                         Document("Refused", Header("", *csrf),
                                  "<p class=\"bad\">The form was out of date or not sent from "
                                  "this page: nothing was changed.</p>"));
        }
    } else if (!get) {
        Response response =
            Reply(request, http::status::method_not_allowed, "Method not allowed\n", "text/plain");
        response.set(http::field::allow, "GET, POST");
        return response;
    }
    // Acquire is inside the try too, so a store that cannot be opened also ends in the 500 answer.
    // The error's own text goes to the log, and the client gets a fixed sentence.
    try {
        auto db = m_store.Acquire();
        if (post && path == "/logout") {
            // Ends the session on the server side as well; removing the cookie alone would rely on
            // the browser to forget it.
            m_logins.LogOut(session);
            Log(client + " logged out");
            Response response = Redirect(request, "/login");
            response.set(http::field::set_cookie, Cookie(kSessionCookie, "", true));
            return response;
        }
        if (post && path == "/import") {
            const std::string kind = Field(*form, "kind");
            const CsvKind* found = FindCsvKind(kind);
            ImportReport report;
            if (found == nullptr || !found->importable) {
                // An unknown or export-only kind becomes a problem in the report, so it shares the
                // log line, the 422 status and the page with an import whose rows fail.
                report.Add(ImportProblem{"upload", 1, "", "unknown kind"});
            } else {
                report = WarehouseImporter::Import(*db, {{kind, "upload", Field(*form, "csv")}});
            }
            // An unknown kind is logged as a question mark, because that name is free text from
            // the request.
            Log(client + " import " + (found ? kind : std::string("?")) + ": " +
                (report.ok() ? std::to_string(report.added) + " added, " +
                                   std::to_string(report.changed) + " changed"
                             : std::to_string(report.ProblemCount()) + " problems"));
            return Reply(request,
                         report.ok() ? http::status::ok : http::status::unprocessable_entity,
                         Document("Import", Header("/import", *csrf),
                                  AdminPages::Import(*csrf, kind, &report)));
        }
        // Must stay after the POST routes and before the pages: from here on only GET is left, so
        // a new POST route belongs above this line.
        if (post) {
            return Reply(request, http::status::not_found, "Not found\n", "text/plain");
        }
        if (path == "/") {
            return Redirect(request, "/lists");
        }
        if (path == "/export") {
            const std::string kind = Field(*query, "kind");
            // The lookup comes first, so an unknown name ends in the 404. Whether the kind is
            // importable does not matter for an export.
            const auto csv =
                FindCsvKind(kind) ? WarehouseExporter::Export(*db, kind) : std::nullopt;
            if (!csv) {
                return Reply(request, http::status::not_found, "Unknown kind\n", "text/plain");
            }
            Response response = Reply(request, http::status::ok, *csv, "text/csv; charset=utf-8");
            // The kind is one of the fixed names, so it is safe in the header.
            response.set(http::field::content_disposition,
                         "attachment; filename=\"" + kind + ".csv\"");
            return response;
        }
        std::string main;
        std::string title;
        if (path == "/lists") {
            title = "Pick lists";
            main = AdminPages::PickLists(*db, *query);
        } else if (path == "/list") {
            title = "Pick list";
            main = AdminPages::PickList(*db, *query);
        } else if (path == "/stock") {
            title = "Stock";
            main = AdminPages::Stock(*db, *query);
        } else if (path == "/ledger") {
            title = "Ledger";
            main = AdminPages::Ledger(*db, *query);
        } else if (path == "/devices") {
            title = "Devices";
            main = AdminPages::Devices(*db);
        } else if (path == "/import") {
            title = "Import";
            main = AdminPages::Import(*csrf, Field(*query, "kind"), nullptr);
        } else {
            return Reply(request, http::status::not_found, "Not found\n", "text/plain");
        }
        // The page of a single list has no link of its own in the navigation, so the link to all
        // lists is marked instead.
        const std::string current = path == "/list" ? "/lists" : std::string(path);
        return Reply(request, http::status::ok, Document(title, Header(current, *csrf), main));
    } catch (const std::exception& error) {
        Log(client + " " + std::string(path) + " failed: " + error.what());
        return Reply(request, http::status::internal_server_error,
                     "The warehouse could not be read just now; nothing was changed.\n",
                     "text/plain; charset=utf-8");
    }
}

} // namespace harvo::server
