// The supervisor's page over real HTTP on loopback: the login with its
// cookie, CSRF tokens on every form, the slowing of wrong passwords, escaping
// of everything the warehouse holds, and uploads with their report.
#include <chrono>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

#include <gtest/gtest.h>

#include "server/admin/admin_logins.h"
#include "server/admin/admin_password.h"
#include "server/admin/admin_server.h"
#include "server/admin/html_text.h"
#include "server/engines/sqlite/sqlite_store.h"
#include "server/exchange/demo_warehouse.h"
#include "test_server.h"

namespace harvo::server::testing {
namespace {

namespace http = boost::beast::http;
constexpr const char* kPassword = "floor-supervisor";

struct Answer {
    int status = 0;
    std::string body;
    std::string location;
    std::vector<std::string> cookies;
};

// A browser in miniature: one request per connection, its cookies kept.
class Browser final {
public:
    explicit Browser(std::uint16_t port) : m_port(port) {}

    Answer Send(http::verb method, const std::string& target, const std::string& form = {}) {
        boost::asio::io_context context;
        boost::asio::ip::tcp::socket socket(context);
        socket.connect({boost::asio::ip::make_address("127.0.0.1"), m_port});
        http::request<http::string_body> request(method, target, 11);
        request.set(http::field::host, "127.0.0.1");
        std::string cookie;
        for (const auto& [name, value] : m_cookies) {
            cookie += (cookie.empty() ? "" : "; ") + name + "=" + value;
        }
        if (!cookie.empty()) {
            request.set(http::field::cookie, cookie);
        }
        if (method == http::verb::post) {
            request.set(http::field::content_type, "application/x-www-form-urlencoded");
            request.body() = form;
        }
        request.keep_alive(false);
        request.prepare_payload();
        http::write(socket, request);
        boost::beast::flat_buffer buffer;
        http::response_parser<http::string_body> parser;
        parser.body_limit(64 * 1024 * 1024);
        http::read(socket, buffer, parser);
        const auto& response = parser.get();
        Answer answer{static_cast<int>(response.result_int()),
                      response.body(),
                      std::string(response[http::field::location]),
                      {}};
        for (const auto& field : response) {
            if (field.name() != http::field::set_cookie) {
                continue;
            }
            const std::string text(field.value());
            answer.cookies.push_back(text);
            const std::size_t equals = text.find('=');
            const std::string name = text.substr(0, equals);
            const std::string value = text.substr(equals + 1, text.find(';') - equals - 1);
            if (text.find("Max-Age=0") != std::string::npos) {
                m_cookies.erase(name);
            } else {
                m_cookies[name] = value;
            }
        }
        return answer;
    }
    Answer Get(const std::string& target) { return Send(http::verb::get, target); }
    Answer Post(const std::string& target, const std::map<std::string, std::string>& fields) {
        std::string form;
        for (const auto& [name, value] : fields) {
            form += (form.empty() ? "" : "&") + HtmlText::UrlEncode(name) + "=" +
                    HtmlText::UrlEncode(value);
        }
        return Send(http::verb::post, target, form);
    }

    // The CSRF token of the form on a page.
    static std::string Token(const std::string& page) {
        const std::string marker = "name=\"csrf\" value=\"";
        const std::size_t at = page.find(marker);
        if (at == std::string::npos) {
            return {};
        }
        return page.substr(at + marker.size(), 64);
    }

    Answer LogIn(const std::string& password) {
        const std::string token = Token(Get("/login").body);
        return Post("/login", {{"csrf", token}, {"password", password}});
    }

    std::map<std::string, std::string>& cookies() { return m_cookies; }

private:
    std::uint16_t m_port;
    std::map<std::string, std::string> m_cookies;
};

class AdminPage : public ::testing::Test {
protected:
    AdminPage() {
        auto db = store.Acquire();
        DemoWarehouse::Fill(*db);
        EXPECT_EQ(password.Store(kPassword), AdminPassword::StoreResult::Stored);
        admin = std::make_unique<AdminServer>("127.0.0.1", 0, store, password, log);
        admin->Start();
        const std::string address = admin->address();
        port = static_cast<std::uint16_t>(std::stoi(address.substr(address.rfind(':') + 1)));
    }
    std::int64_t Scalar(const std::string& sql) {
        auto db = store.Acquire();
        auto query = db->Prepare(sql);
        return query.Step() ? query.Int(0) : -1;
    }
    Browser LoggedIn() {
        Browser browser(port);
        EXPECT_EQ(browser.LogIn(kPassword).status, 303);
        return browser;
    }

    TempFolder folder;
    SqliteStore store{(folder.path() / "warehouse.db").string()};
    AdminPassword password{folder.path() / "warehouse.db.admin-password"};
    std::ostringstream log;
    std::unique_ptr<AdminServer> admin;
    std::uint16_t port = 0;
};

TEST_F(AdminPage, EveryPageNeedsALoginWhoseCookieIsHttpOnlyAndStrict) {
    Browser browser(port);
    for (const char* page : {"/", "/lists", "/stock", "/ledger", "/devices", "/import",
                             "/export?kind=stock", "/list?plant=DEMO&number=5001"}) {
        const Answer answer = browser.Get(page);
        EXPECT_EQ(answer.status, 303) << page;
        EXPECT_EQ(answer.location, "/login") << page;
    }
    EXPECT_EQ(browser.LogIn("not-the-one-42").status, 401);
    const Answer in = browser.LogIn(kPassword);
    ASSERT_EQ(in.status, 303);
    EXPECT_EQ(in.location, "/lists");
    ASSERT_FALSE(in.cookies.empty());
    EXPECT_NE(in.cookies[0].find("harvo_session="), std::string::npos);
    EXPECT_NE(in.cookies[0].find("; HttpOnly"), std::string::npos);
    EXPECT_NE(in.cookies[0].find("; SameSite=Strict"), std::string::npos);
    const Answer lists = browser.Get("/lists");
    EXPECT_EQ(lists.status, 200);
    EXPECT_NE(lists.body.find("data-list=\"5001\""), std::string::npos);
    // The password never reaches the log.
    EXPECT_EQ(log.str().find(kPassword), std::string::npos);
    EXPECT_EQ(log.str().find("not-the-one-42"), std::string::npos);

    const std::string token = Browser::Token(lists.body);
    EXPECT_EQ(browser.Post("/logout", {{"csrf", token}}).status, 303);
    EXPECT_EQ(browser.Get("/lists").status, 303);
}

TEST_F(AdminPage, AFormWithoutItsTokenChangesNothing) {
    Browser browser = LoggedIn();
    const std::string token = Browser::Token(browser.Get("/import").body);
    const std::string csv = "code,description\nFORGED,forged\n";
    struct Case {
        const char* name;
        std::map<std::string, std::string> fields;
    };
    const std::vector<Case> cases = {
        {"no token", {{"kind", "products"}, {"csv", csv}}},
        {"empty token", {{"csrf", ""}, {"kind", "products"}, {"csv", csv}}},
        {"another token", {{"csrf", std::string(64, 'a')}, {"kind", "products"}, {"csv", csv}}},
        {"token cut short", {{"csrf", token.substr(0, 63)}, {"kind", "products"}, {"csv", csv}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(browser.Post("/import", c.fields).status, 403) << c.name;
    }
    // Another browser's session token and no session at all.
    Browser stranger(port);
    EXPECT_EQ(
        stranger.Post("/import", {{"csrf", token}, {"kind", "products"}, {"csv", csv}}).status,
        403);
    EXPECT_EQ(Scalar("SELECT count(*) FROM products WHERE code = 'FORGED'"), 0);
    // A login form whose token is not its cookie's.
    Browser other(port);
    other.Get("/login");
    EXPECT_EQ(
        other.Post("/login", {{"csrf", std::string(64, 'b')}, {"password", kPassword}}).status,
        403);
    // The same form with its token is taken.
    EXPECT_EQ(browser.Post("/import", {{"csrf", token}, {"kind", "products"}, {"csv", csv}}).status,
              200);
    EXPECT_EQ(Scalar("SELECT count(*) FROM products WHERE code = 'FORGED'"), 1);
}

TEST_F(AdminPage, TenWrongPasswordsInARowMakeTheNextTryWait) {
    Browser browser(port);
    for (int i = 1; i <= AdminLogins::kFreeTries; ++i) {
        EXPECT_EQ(browser.LogIn("guess " + std::to_string(i)).status, 401) << i;
    }
    // Even the right password is not checked while the address waits.
    const Answer refused = browser.LogIn(kPassword);
    EXPECT_EQ(refused.status, 429);
    EXPECT_NE(refused.body.find("wait 30 seconds"), std::string::npos);
    EXPECT_EQ(browser.cookies().count("harvo_session"), 0u);
}

TEST(AdminLogins, TheWaitDoublesWithEachWrongPasswordAndEndsWithTheRightOne) {
    TempFolder folder;
    AdminPassword password(folder.path() / "p");
    ASSERT_EQ(password.Store(kPassword), AdminPassword::StoreResult::Stored);
    auto now = AdminLogins::Clock::time_point{};
    AdminLogins logins(password, [&] { return now; });
    for (int i = 1; i < AdminLogins::kFreeTries; ++i) {
        EXPECT_EQ(logins.LogIn("10.0.0.1", "x").wait.count(), 0);
    }
    EXPECT_EQ(logins.LogIn("10.0.0.1", "x").wait, std::chrono::seconds(30));
    EXPECT_EQ(logins.LogIn("10.0.0.1", kPassword).result, AdminLogins::Result::Throttled);
    // Another address is not held up.
    EXPECT_EQ(logins.LogIn("10.0.0.2", kPassword).result, AdminLogins::Result::Accepted);
    now += std::chrono::seconds(30);
    EXPECT_EQ(logins.LogIn("10.0.0.1", "x").wait, std::chrono::seconds(60));
    now += std::chrono::seconds(60);
    const auto in = logins.LogIn("10.0.0.1", kPassword);
    ASSERT_EQ(in.result, AdminLogins::Result::Accepted);
    EXPECT_TRUE(logins.Csrf(in.session).has_value());
    EXPECT_EQ(logins.LogIn("10.0.0.1", "x").wait.count(), 0);
    // A session ends after eight idle hours.
    now += AdminLogins::kIdleLimit + std::chrono::seconds(1);
    EXPECT_FALSE(logins.Csrf(in.session).has_value());
}

TEST_F(AdminPage, EverythingTheWarehouseHoldsIsShownAsText) {
    const std::string script = "<script>alert(1)</script>";
    const std::string attribute = "\"><img src=x onerror=alert(2)>";
    {
        auto db = store.Acquire();
        auto product = db->Prepare("UPDATE products SET description = ?1 WHERE code = 'JKT100'");
        product.Bind(1, script).Run();
        auto instructions =
            db->Prepare("UPDATE pick_lines SET instructions = ?1 WHERE pick_list_id = 1");
        instructions.Bind(1, attribute).Run();
        auto device = db->Prepare("UPDATE devices SET default_area_code = ?1 WHERE code = 'HH03'");
        device.Bind(1, script).Run();
        auto ledger = db->Prepare("UPDATE ledger SET kind = ?1 WHERE id = 1");
        ledger.Bind(1, attribute).Run();
    }
    Browser browser = LoggedIn();
    const std::vector<std::string> pages = {
        "/stock",
        "/list?plant=DEMO&number=5001",
        "/ledger",
        "/devices",
        "/ledger?device=" + HtmlText::UrlEncode(script) +
            "&location=" + HtmlText::UrlEncode(attribute),
        "/stock?plant=" + HtmlText::UrlEncode(attribute),
        "/list?plant=" + HtmlText::UrlEncode(script) + "&number=1",
    };
    for (const std::string& page : pages) {
        const Answer answer = browser.Get(page);
        EXPECT_EQ(answer.status, 200) << page;
        EXPECT_EQ(answer.body.find("<script>alert"), std::string::npos) << page;
        EXPECT_EQ(answer.body.find("<img"), std::string::npos) << page;
    }
    EXPECT_NE(browser.Get("/stock").body.find("&lt;script&gt;alert(1)&lt;/script&gt;"),
              std::string::npos);
    // A bad row quotes what it found, escaped too.
    const std::string token = Browser::Token(browser.Get("/import").body);
    const Answer report =
        browser.Post("/import", {{"csrf", token},
                                 {"kind", "stock"},
                                 {"csv", "plant,location,product,size,grade,quantity\nDEMO," +
                                             script + ",JKT100,M,A,1\n"}});
    EXPECT_EQ(report.status, 422);
    EXPECT_EQ(report.body.find("<script>alert"), std::string::npos);
    EXPECT_NE(report.body.find("unknown location"), std::string::npos);
}

TEST_F(AdminPage, AnUploadIsReportedRowByRowAndTheResultsCanBeTakenOut) {
    Browser browser = LoggedIn();
    const std::string token = Browser::Token(browser.Get("/import").body);
    const Answer bad = browser.Post(
        "/import", {{"csrf", token},
                    {"kind", "pick-lists"},
                    {"csv", "plant,number,stockroom,area\nDEMO,6001,MAIN,A\nDEMO,-1,MAIN,A\n"
                            "DEMO,6002,NOPE,\n"}});
    EXPECT_EQ(bad.status, 422);
    EXPECT_NE(bad.body.find("<td class=\"n\">3</td><td>number</td>"), std::string::npos);
    EXPECT_NE(bad.body.find("<td class=\"n\">4</td><td>stockroom</td>"), std::string::npos);
    EXPECT_EQ(Scalar("SELECT count(*) FROM pick_lists WHERE number = 6001"), 0);

    const Answer good =
        browser.Post("/import", {{"csrf", token},
                                 {"kind", "pick-lists"},
                                 {"csv", "plant,number,stockroom,area\r\nDEMO,6001,MAIN,A\r\n"}});
    EXPECT_EQ(good.status, 200);
    EXPECT_NE(good.body.find("1 added"), std::string::npos);
    EXPECT_NE(browser.Get("/lists").body.find("data-list=\"6001\""), std::string::npos);

    const Answer exported = browser.Get("/export?kind=pick-lists");
    EXPECT_EQ(exported.status, 200);
    EXPECT_NE(exported.body.find("DEMO,6001,MAIN,A,\r\n"), std::string::npos);
    EXPECT_EQ(browser.Get("/export?kind=../../etc/passwd").status, 404);
}

TEST(HtmlText, FormsAreReadWholeOrNotAtAll) {
    using Fields = std::map<std::string, std::string, std::less<>>;
    struct Case {
        std::string encoded;
        std::optional<Fields> fields;
    };
    const std::vector<Case> cases = {
        {"", Fields{}},
        {"a=1&b=two+words", Fields{{"a", "1"}, {"b", "two words"}}},
        {"csv=x%2Cy%0D%0Az&&empty=", Fields{{"csv", "x,y\r\nz"}, {"empty", ""}}},
        {"a=first&a=second", Fields{{"a", "first"}}},
        {"name", Fields{{"name", ""}}},
        {"a=%C3%A4", Fields{{"a", "\xC3\xA4"}}},
        {"a=%", std::nullopt},
        {"a=%4", std::nullopt},
        {"a=%zz", std::nullopt},
        {"a=%FF", std::nullopt}, // not UTF-8
        {"%C0%AF=1", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HtmlText::Form(c.encoded), c.fields) << c.encoded;
    }
    EXPECT_EQ(HtmlText::Escape("<a href=\"x\" title='y'>&</a>"),
              "&lt;a href=&quot;x&quot; title=&#39;y&#39;&gt;&amp;&lt;/a&gt;");
    EXPECT_EQ(HtmlText::Cookie("a=1; harvo_session=abc; b=2", "harvo_session"), "abc");
    EXPECT_EQ(HtmlText::Cookie("xharvo_session=abc", "harvo_session"), "");
}

TEST(AdminServer, DoesNotStartWithoutAPassword) {
    TempFolder folder;
    SqliteStore store((folder.path() / "w.db").string());
    std::ostringstream log;
    EXPECT_THROW(AdminServer("127.0.0.1", 0, store, AdminPassword::ForDatabase(store.path()), log),
                 std::runtime_error);
    // Nor with a damaged file, nor with a password in the clear.
    std::ofstream(store.path() + ".admin-password") << "floor-supervisor\n";
    EXPECT_THROW(AdminServer("127.0.0.1", 0, store, AdminPassword::ForDatabase(store.path()), log),
                 std::runtime_error);
    EXPECT_FALSE(AdminPassword::ForDatabase(store.path()).Accepts("floor-supervisor"));
}

} // namespace
} // namespace harvo::server::testing
