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
// The right password throughout: the fixture and the AdminLogins tests store it before anything
// logs in. It also serves as a search text, to show that the log does not contain it.
constexpr const char* kPassword = "floor-supervisor";

// What the tests look at, copied out of the response so that it outlives the connection. A missing
// Location header gives an empty string. The cookies are whole Set-Cookie values, so their
// attributes can be checked as well.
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

    // Redirects are not followed: a 303 comes back as it is, with its target in `location`.
    // Cookies from earlier answers are sent along and those of this answer stored, so the calls on
    // one Browser form a session. A connection or read error is thrown and fails the test.
    Answer Send(http::verb method, const std::string& target, const std::string& form = {}) {
        boost::asio::io_context context;
        boost::asio::ip::tcp::socket socket(context);
        socket.connect({boost::asio::ip::make_address("127.0.0.1"), m_port});
        http::request<http::string_body> request(method, target, 11);
        request.set(http::field::host, "127.0.0.1");
        std::string cookie;
        // Joined into one header as "a=1; b=2". With no cookies the header is left out altogether.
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
        // Comes after the body is set, because it works out Content-Length from it. A body set
        // later would go out with the wrong length.
        request.prepare_payload();
        http::write(socket, request);
        boost::beast::flat_buffer buffer;
        http::response_parser<http::string_body> parser;
        // Raised above the parser's default limit, so that a large page or export does not end in
        // a read error.
        parser.body_limit(64 * 1024 * 1024);
        http::read(socket, buffer, parser);
        const auto& response = parser.get();
        Answer answer{static_cast<int>(response.result_int()),
                      response.body(),
                      std::string(response[http::field::location]),
                      {}};
        // The fields are walked one by one because a lookup by name gives only the first, while an
        // answer may set several cookies.
        for (const auto& field : response) {
            if (field.name() != http::field::set_cookie) {
                continue;
            }
            const std::string text(field.value());
            answer.cookies.push_back(text);
            const std::size_t equals = text.find('=');
            const std::string name = text.substr(0, equals);
            // For "harvo_session=abc; HttpOnly" the '=' is at 13 and the ';' at 17, so 17 - 13 - 1
            // = 3 characters are taken: "abc". Without a ';' the length becomes huge and substr
            // takes the rest of the text.
            const std::string value = text.substr(equals + 1, text.find(';') - equals - 1);
            // This is how a server deletes a cookie. Dropping it here, as a browser does, keeps a
            // later request from sending it again.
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
            // Names and values are encoded one by one before they are joined, so an '&', a '=' or
            // a line break inside a CSV text cannot be taken for a separator of the form.
            form += (form.empty() ? "" : "&") + HtmlText::UrlEncode(name) + "=" +
                    HtmlText::UrlEncode(value);
        }
        return Send(http::verb::post, target, form);
    }

    // The CSRF token of the form on a page.
    static std::string Token(const std::string& page) {
        // The first form on the page is used, and the token is taken as the 64 characters after
        // the marker. A page without such a form gives an empty token, which the caller then sends
        // on.
        const std::string marker = "name=\"csrf\" value=\"";
        const std::size_t at = page.find(marker);
        if (at == std::string::npos) {
            return {};
        }
        return page.substr(at + marker.size(), 64);
    }

    // The page is fetched first because a login form is accepted only if its token belongs to the
    // cookie that came with it; the GET supplies both. A call therefore makes two requests and
    // returns the answer to the second.
    Answer LogIn(const std::string& password) {
        const std::string token = Token(Get("/login").body);
        return Post("/login", {{"csrf", token}, {"password", password}});
    }

    std::map<std::string, std::string>& cookies() { return m_cookies; }

private:
    std::uint16_t m_port;
    std::map<std::string, std::string> m_cookies;
};

// A whole page server over a fresh demo warehouse for every test, so what one test changes is not
// seen by the next.
class AdminPage : public ::testing::Test {
protected:
    AdminPage() {
        auto db = store.Acquire();
        DemoWarehouse::Fill(*db);
        // The password is stored before the server is made, as its constructor throws without a
        // usable password file.
        EXPECT_EQ(password.Store(kPassword), AdminPassword::StoreResult::Stored);
        admin = std::make_unique<AdminServer>(AdminServer::Settings{"127.0.0.1", 0}, store,
                                              password, log);
        admin->Start();
        const std::string address = admin->address();
        port = static_cast<std::uint16_t>(std::stoi(address.substr(address.rfind(':') + 1)));
    }
    // Reads the database directly rather than through the pages, so a test can tell what was
    // stored from what is shown. A query without a row gives -1, which no count can be.
    std::int64_t Scalar(const std::string& sql) {
        auto db = store.Acquire();
        auto query = db->Prepare(sql);
        return query.Step() ? query.Int(0) : -1;
    }
    // The Browser is returned by value with its cookies, so the caller goes on in the session
    // opened here.
    Browser LoggedIn() {
        Browser browser(port);
        EXPECT_EQ(browser.LogIn(kPassword).status, 303);
        return browser;
    }

    // The order matters: members are destroyed from the last to the first, so the server goes
    // before the log, the password, the store and the folder it was set up with.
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
        // One Browser asks for all of these without a session, a download and a page with
        // parameters among them. Status and target are both checked, since a 303 could also lead
        // elsewhere.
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
    // A mistyped password is often close to the real one, so the refused one must stay out of the
    // log just as well.
    EXPECT_EQ(log.str().find("not-the-one-42"), std::string::npos);

    // The token for logging out is taken from the lists page. After the logout the same Browser is
    // sent back to the login, which shows that its session no longer opens pages.
    const std::string token = Browser::Token(lists.body);
    EXPECT_EQ(browser.Post("/logout", {{"csrf", token}}).status, 303);
    EXPECT_EQ(browser.Get("/lists").status, 303);
}

TEST_F(AdminPage, AFormWithoutItsTokenChangesNothing) {
    Browser browser = LoggedIn();
    const std::string token = Browser::Token(browser.Get("/import").body);
    // The code FORGED occurs nowhere else in the test, so counting the products with it tells
    // whether one of the uploads got through.
    const std::string csv = "code,description\nFORGED,forged\n";
    struct Case {
        const char* name;
        std::map<std::string, std::string> fields;
    };
    // The uploads are the same apart from the token, so a refusal can only come from it. The last
    // one sends 63 of the 64 characters: a matching beginning must not be enough.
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
    // The token is a valid one here, but this Browser has no session cookie. A token alone must
    // not stand in for the session it was issued to.
    EXPECT_EQ(
        stranger.Post("/import", {{"csrf", token}, {"kind", "products"}, {"csv", csv}}).status,
        403);
    EXPECT_EQ(Scalar("SELECT count(*) FROM products WHERE code = 'FORGED'"), 0);
    // A login form whose token is not its cookie's.
    Browser other(port);
    // Fetching the page gives this Browser a login cookie, so the refusal comes from the token
    // that does not match it. The password is the right one and still does not help.
    other.Get("/login");
    EXPECT_EQ(
        other.Post("/login", {{"csrf", std::string(64, 'b')}, {"password", kPassword}}).status,
        403);
    // The same form with its token is taken.
    EXPECT_EQ(browser.Post("/import", {{"csrf", token}, {"kind", "products"}, {"csv", csv}}).status,
              200);
    // The counterpart to the refusals: the same upload succeeds with its token, so they were not
    // caused by a mistake in the form. It also shows that the refused tries did not use the token
    // up.
    EXPECT_EQ(Scalar("SELECT count(*) FROM products WHERE code = 'FORGED'"), 1);
}

TEST_F(AdminPage, AfterTenWrongPasswordsTheRightOneStillLogsInAfterTheDelay) {
    Browser browser(port);
    // Up to and including the last free try, the answer is a plain 401.
    for (int i = 1; i <= AdminLogins::kFreeTries; ++i) {
        EXPECT_EQ(browser.LogIn("guess " + std::to_string(i)).status, 401) << i;
    }
    // The address is locked; an attacker there cannot lock the supervisor
    // out: the right password is checked after the fixed delay.
    const auto start = std::chrono::steady_clock::now();
    // The last free try sets a wait of 30 seconds and this one doubles it, hence the 60 on the
    // page. The password was still checked, as the answer is 401 and not a mere request to wait.
    const Answer wrong = browser.LogIn("guess 11");
    EXPECT_EQ(wrong.status, 401);
    EXPECT_NE(wrong.body.find("wait 60 seconds"), std::string::npos);
    EXPECT_EQ(browser.LogIn(kPassword).status, 303);
    // Two tries were made since `start`, the wrong one and the right one, and each has to take at
    // least the fixed delay. The steady clock keeps a change of the system time from disturbing
    // the measurement.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 2 * AdminLogins::kLockedDelay);
    EXPECT_EQ(browser.Get("/lists").status, 200);
}

TEST_F(AdminPage, ANewPasswordEndsEverySession) {
    Browser browser = LoggedIn();
    ASSERT_EQ(browser.Get("/lists").status, 200);
    // Stored while the server runs and a session is open. The server has to take notice without a
    // restart: the old cookie leads back to the login, and the old password is refused as well.
    ASSERT_EQ(password.Store("another-password"), AdminPassword::StoreResult::Stored);
    EXPECT_EQ(browser.Get("/lists").status, 303);
    EXPECT_EQ(browser.LogIn(kPassword).status, 401);
    EXPECT_EQ(browser.LogIn("another-password").status, 303);
    EXPECT_EQ(browser.Get("/lists").status, 200);
}

TEST(AdminLogins, AllAddressesTogetherHaveASlowSteadyAllowanceOfWrongPasswords) {
    TempFolder folder;
    AdminPassword password(folder.path() / "p");
    ASSERT_EQ(password.Store(kPassword), AdminPassword::StoreResult::Stored);
    auto now = AdminLogins::Clock::time_point{};
    // The clock is handed in and reads the local variable, so hours pass by adding to `now` and
    // the test itself does not wait. `now` has to outlive `logins`, which keeps calling the
    // function.
    AdminLogins logins(password, [&] { return now; });
    // Guesses spread over many addresses, none of them reaching its own
    // limit, use the allowance up.
    const int spread = static_cast<int>(AdminLogins::kGlobalFreeTries);
    for (int i = 0; i < spread; ++i) {
        const std::string address = "10.0.1." + std::to_string(i % 40);
        EXPECT_EQ(logins.LogIn(address, "x").result, AdminLogins::Result::Refused) << i;
    }
    // This address has not guessed before, so only the allowance shared by all of them can lock
    // it.
    EXPECT_TRUE(logins.Locked("10.0.2.1"));
    EXPECT_EQ(logins.LogIn("10.0.2.1", "x").result, AdminLogins::Result::Throttled);
    // Locked, the right password is checked once the try has waited.
    EXPECT_EQ(logins.LogIn("10.0.2.1", kPassword).result, AdminLogins::Result::Throttled);
    // The third argument says that the delay has been served. That flag is the only difference
    // from the call before, and it turns Throttled into Accepted for the right password.
    EXPECT_EQ(logins.LogIn("10.0.2.1", kPassword, true).result, AdminLogins::Result::Accepted);
    // One more wrong one for every refill.
    now += AdminLogins::kGlobalRefill;
    // One refill gives back exactly one wrong try: the address is open, the next guess uses the
    // try up, and after that yet another address finds itself locked.
    EXPECT_FALSE(logins.Locked("10.0.2.2"));
    EXPECT_EQ(logins.LogIn("10.0.2.2", "x").result, AdminLogins::Result::Refused);
    EXPECT_TRUE(logins.Locked("10.0.2.3"));
}

TEST(AdminLogins, TheWaitDoublesWithEachWrongPasswordAndEndsWithTheRightOne) {
    TempFolder folder;
    AdminPassword password(folder.path() / "p");
    ASSERT_EQ(password.Store(kPassword), AdminPassword::StoreResult::Stored);
    auto now = AdminLogins::Clock::time_point{};
    AdminLogins logins(password, [&] { return now; });
    // Stops one short of the limit, so none of these tries causes a wait. The next one is number
    // kFreeTries and brings the first 30 seconds.
    for (int i = 1; i < AdminLogins::kFreeTries; ++i) {
        EXPECT_EQ(logins.LogIn("10.0.0.1", "x").wait.count(), 0);
    }
    EXPECT_EQ(logins.LogIn("10.0.0.1", "x").wait, std::chrono::seconds(30));
    // During the wait even the right password is turned away, because the call does not say that
    // the delay was served.
    EXPECT_EQ(logins.LogIn("10.0.0.1", kPassword).result, AdminLogins::Result::Throttled);
    // Another address is not held up.
    EXPECT_EQ(logins.LogIn("10.0.0.2", kPassword).result, AdminLogins::Result::Accepted);
    // Moving on by exactly the wait is enough to be let in again. The next wrong password then
    // doubles the wait from 30 to 60 seconds.
    now += std::chrono::seconds(30);
    EXPECT_EQ(logins.LogIn("10.0.0.1", "x").wait, std::chrono::seconds(60));
    now += std::chrono::seconds(60);
    const auto in = logins.LogIn("10.0.0.1", kPassword);
    ASSERT_EQ(in.result, AdminLogins::Result::Accepted);
    EXPECT_TRUE(logins.Csrf(in.session).has_value());
    // The right password has cleared the count of this address: a wrong one now costs no wait
    // again, instead of carrying on from the 60 seconds.
    EXPECT_EQ(logins.LogIn("10.0.0.1", "x").wait.count(), 0);
    // A session ends after eight idle hours.
    now += AdminLogins::kIdleLimit + std::chrono::seconds(1);
    // The limit counts from the last use of the session, which was the Csrf call above. One second
    // beyond it, the session is gone.
    EXPECT_FALSE(logins.Csrf(in.session).has_value());
}

TEST(AdminLogins, OnlyAPersonsRequestRenewsTheIdleLimitNotAPageRefreshingItself) {
    TempFolder folder;
    AdminPassword password(folder.path() / "p");
    ASSERT_EQ(password.Store(kPassword), AdminPassword::StoreResult::Stored);
    auto now = AdminLogins::Clock::time_point{};
    AdminLogins logins(password, [&] { return now; });
    // One minute short of the limit, so the session is still alive at the first check. The two
    // minutes added later pass the limit counted from the login, but not when counted from that
    // check.
    const auto almost = AdminLogins::kIdleLimit - std::chrono::minutes(1);
    for (const auto use : {AdminLogins::Use::ByPerson, AdminLogins::Use::BySelfRefresh}) {
        const auto in = logins.LogIn("10.0.0.1", kPassword);
        ASSERT_EQ(in.result, AdminLogins::Result::Accepted);
        // A tab left open: it refreshes every few seconds, or a person
        // clicks, shortly before the limit.
        now += almost;
        EXPECT_TRUE(logins.Csrf(in.session, use).has_value());
        now += std::chrono::minutes(2);
        const bool renewed = use == AdminLogins::Use::ByPerson;
        // By now the session is limit + 1 minute old. If a person made the request before, only 2
        // minutes count and it lives; if the page refreshed itself, the whole time counts and it
        // has ended.
        EXPECT_EQ(logins.Csrf(in.session, AdminLogins::Use::BySelfRefresh).has_value(), renewed);
    }
}

// The rows of one table of a page, each as its cells' texts joined by '|'
// (tags inside a cell dropped).
std::vector<std::string> Rows(const std::string& page, const std::string& table) {
    std::vector<std::string> rows;
    // The closing '>' is left out of the search, so the table may carry further attributes. If the
    // table is missing, the searches that follow start at npos and find nothing, and the check
    // below catches that.
    const std::size_t start = page.find("<table id=\"" + table + "\"");
    const std::size_t body = page.find("<tbody>", start);
    const std::size_t end = page.find("</tbody>", body);
    if (start == std::string::npos || body == std::string::npos || end == std::string::npos) {
        return rows;
    }
    std::string row;
    bool inTag = false;
    std::string tag;
    // 7 is the length of "<tbody>", so reading starts right behind it. Text and tags are told
    // apart by '<' and '>' alone, which works because the pages escape both in their texts.
    // Escapes such as &lt; are kept as they stand.
    for (std::size_t i = body + 7; i < end; ++i) {
        const char c = page[i];
        if (c == '<') {
            inTag = true;
            tag.clear();
        } else if (c == '>') {
            inTag = false;
            // A row is complete at its closing tag, and the text is cleared for the next one.
            if (tag == "/tr") {
                rows.push_back(row);
                row.clear();
            } else if (tag.starts_with("td") && !row.empty()) {
                row += '|';
            }
        } else if (inTag) {
            tag += c;
        } else {
            row += c;
        }
    }
    return rows;
}

TEST_F(AdminPage, StockIsShownByStockroomAndFiltersTakeAPrefixOrAPiece) {
    Browser browser = LoggedIn();
    const std::vector<std::string> all = Rows(browser.Get("/stock").body, "stock");
    ASSERT_GT(all.size(), 10u);
    // Stockroom next to the plant; MAIN's rows all before SPARE's, area A
    // before area B.
    std::vector<std::string> rooms;
    for (const std::string& row : all) {
        // Every row begins with "DEMO|", which is 5 characters long, so the room starts at 5. In
        // "DEMO|MAIN A|A-01-01" the next bar is at 11, and 11 - 5 = 6 characters give "MAIN A".
        const std::string room = row.substr(5, row.find('|', 5) - 5);
        // A room is noted only when it differs from the row before. If the rows of one room were
        // not together, its name would appear twice and the comparison below would fail.
        if (rooms.empty() || rooms.back() != room) {
            rooms.push_back(room);
        }
    }
    EXPECT_EQ(rooms, (std::vector<std::string>{"MAIN A", "MAIN B", "SPARE"}));
    struct Case {
        std::string query;
        std::size_t rows;
        std::string first;
    };
    // The filters ignore case. A location or a stockroom has to match from its start, a product
    // anywhere in its code or description: "kt1" is found inside JKT100, "vest" in "Hi-vis vest".
    // Two filters in one query both have to match.
    const std::vector<Case> cases = {
        {"location=a-01-0", 8, "DEMO|MAIN A|A-01-01|JKT100 Work jacket|L|A||12|"},
        {"location=01-01", 0, ""}, // a location filter is the start of its code
        {"product=kt1", 6, "DEMO|MAIN A|A-01-01|JKT100 Work jacket|L|A||12|"},
        {"product=vest", 4, "DEMO|MAIN A|A-01-03|VST300 Hi-vis vest|L|A||40|"},
        {"stockroom=spa", 4,
         "DEMO|SPARE|S-01-01|PMP500 Pump &lt;spare&gt;|STD|A||4|100021 100022 "},
        {"stockroom=SPARE&product=GLV", 1,
         "DEMO|SPARE|S-01-02|GLV400 Gloves &quot;Grip &amp; Go&quot;|STD|B||60|"},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> rows = Rows(browser.Get("/stock?" + c.query).body, "stock");
        EXPECT_EQ(rows.size(), c.rows) << c.query;
        // One case expects no rows, and front() of an empty vector is undefined, so the first row
        // is compared only if there is one.
        if (!rows.empty()) {
            EXPECT_EQ(rows.front(), c.first) << c.query;
        }
    }
}

TEST_F(AdminPage, TheLedgerSaysWhatHappenedInWords) {
    {
        auto db = store.Acquire();
        // One ledger row for each kind of entry. The device filter below separates them: four rows
        // belong to 5087, four to 5088, and the import has no device.
        db->Execute(
            "INSERT INTO ledger (device_id, operation, kind, stock_line_id, delta, pick_line_id) "
            "VALUES (5087, 'HARVOPICKLINEANDQUANTITY', 'pick', 1, -4, 1), "
            "(5087, 'HARVOPICKLINEANDQUANTITY', 'shortfall', 1, -1, 1), "
            "(5087, 'HARVOSTOCKCOUNT', 'count', 2, -1, NULL), "
            "(5087, 'HARVOSTOCKCOUNT', 'missing', 1, -1, NULL), "
            "(5088, 'HARVOMOVESTOCK', 'move-out', 3, -2, NULL), "
            "(5088, 'HARVOMOVESTOCK', 'move-in', 4, 2, NULL), "
            "(5088, 'HARVOSTOCKCORRECTION', 'correction', 4, 1, NULL), "
            "(5088, 'HARVOMOVESTOCK', 'repeat', NULL, 0, NULL), "
            "(NULL, 'IMPORT', 'import', 1, 3, NULL)");
    }
    Browser browser = LoggedIn();
    const std::vector<std::string> rows = Rows(browser.Get("/ledger?device=HH").body, "ledger");
    std::vector<std::string> what;
    for (const std::string& row : rows) {
        std::size_t at = 0;
        // Steps over three bars to the start of the fourth cell: in "a|b|c|d|e" the position goes
        // from 0 to 2, 4 and 6, where "d" begins.
        for (int i = 0; i < 3; ++i) {
            at = row.find('|', at) + 1;
        }
        what.push_back(row.substr(at, row.find('|', at) - at));
    }
    // The ledger shows the newest entry first, so this is the order of the INSERT turned round.
    // There are eight texts for nine rows, because the import does not match a filter by device.
    EXPECT_EQ(what, (std::vector<std::string>{"repeat of moved: answer sent again, nothing changed",
                                              "corrected", "moved, in", "moved, out",
                                              "counted, item missing", "counted",
                                              "picked, short: not there", "picked"}));
    // An import has no device; the raw names stay at hand.
    const std::string imports = browser.Get("/ledger?location=a-01-01").body;
    EXPECT_NE(imports.find(">imported<"), std::string::npos);
    EXPECT_NE(imports.find(">set up with the demo<"), std::string::npos);
    // The operation and the kind as stored are kept in the title attribute, so the wording on the
    // page does not hide what the ledger really holds.
    EXPECT_NE(imports.find("title=\"IMPORT import\""), std::string::npos);
    // The device filter takes the start of a code, too: HH02 finds the four rows of one device,
    // while H02, a piece from the middle, finds none.
    EXPECT_EQ(Rows(browser.Get("/ledger?device=HH02").body, "ledger").size(), 4u);
    EXPECT_EQ(Rows(browser.Get("/ledger?device=H02").body, "ledger").size(), 0u);
}

TEST_F(AdminPage, EverythingTheWarehouseHoldsIsShownAsText) {
    // Two texts for two places: the first would become an element where text is shown, the second
    // closes a quoted attribute and its tag before it adds an element of its own.
    const std::string script = "<script>alert(1)</script>";
    const std::string attribute = "\"><img src=x onerror=alert(2)>";
    {
        auto db = store.Acquire();
        // The texts are bound as parameters, so their quotes and brackets reach the tables
        // unchanged and do not become part of the SQL.
        auto product = db->Prepare("UPDATE products SET description = ?1 WHERE code = 'JKT100'");
        product.Bind(1, script).Run();
        auto instructions =
            db->Prepare("UPDATE pick_lines SET instructions = ?1 WHERE pick_list_id = 1");
        instructions.Bind(1, attribute).Run();
        auto device = db->Prepare("UPDATE devices SET default_area_code = ?1 WHERE code = 'HH03'");
        device.Bind(1, script).Run();
        // This is also a kind the ledger has no words for, so the page is tested with a value it
        // cannot translate.
        auto ledger = db->Prepare("UPDATE ledger SET kind = ?1 WHERE id = 1");
        ledger.Bind(1, attribute).Run();
    }
    Browser browser = LoggedIn();
    // The first four pages show values read from the database. The others carry the same texts in
    // the address, as the pages may repeat a filter or an unknown plant back to the reader.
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
    // The searches above would also succeed if the text were not shown at all. This one proves
    // that it is there, in its escaped form.
    EXPECT_NE(browser.Get("/stock").body.find("&lt;script&gt;alert(1)&lt;/script&gt;"),
              std::string::npos);
    // A bad row quotes what it found, escaped too.
    const std::string token = Browser::Token(browser.Get("/import").body);
    const Answer report =
        browser.Post("/import", {{"csrf", token},
                                 {"kind", "stock"},
                                 {"csv", "plant,location,product,size,grade,quantity\nDEMO," +
                                             script + ",JKT100,M,A,1\n"}});
    // The upload is refused for its unknown location, so the report has to mention the text from
    // that cell. It reaches the page without having been stored first.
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
    // The row for 6001 is valid by itself, yet it is not stored: one bad row keeps the whole file
    // out.
    EXPECT_EQ(Scalar("SELECT count(*) FROM pick_lists WHERE number = 6001"), 0);

    // The same row without the bad ones is accepted, this time with CRLF line ends, so both kinds
    // of line end can be read.
    const Answer good =
        browser.Post("/import", {{"csrf", token},
                                 {"kind", "pick-lists"},
                                 {"csv", "plant,number,stockroom,area\r\nDEMO,6001,MAIN,A\r\n"}});
    EXPECT_EQ(good.status, 200);
    EXPECT_NE(good.body.find("1 added"), std::string::npos);
    EXPECT_NE(browser.Get("/lists").body.find("data-list=\"6001\""), std::string::npos);

    const Answer exported = browser.Get("/export?kind=pick-lists");
    EXPECT_EQ(exported.status, 200);
    // The uploaded list comes back with the columns the upload did not name as well, and with CRLF
    // at the end of the row.
    EXPECT_NE(exported.body.find("DEMO,6001,MAIN,A,,10\r\n"), std::string::npos);
    // An export kind that is not known is answered with 404, even if it looks like a path.
    EXPECT_EQ(browser.Get("/export?kind=../../etc/passwd").status, 404);
}

TEST(HtmlText, FormsAreReadWholeOrNotAtAll) {
    using Fields = std::map<std::string, std::string, std::less<>>;
    // An empty map and nullopt are different results: the first is a form without fields, the
    // second a form that could not be read.
    struct Case {
        std::string encoded;
        std::optional<Fields> fields;
    };
    // A '+' is a space, an empty piece between two '&' is skipped, the first of two equal names
    // wins, and a name without '=' has an empty value. One broken escape, or bytes that are not
    // UTF-8, in a name or in a value, makes the whole form unreadable. %C0%AF is an overlong form
    // of '/', which UTF-8 forbids.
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
    // Covers the five characters that matter in text and in attributes with either kind of quote.
    // The '&' has to be replaced without touching the escapes just made, or &lt; would turn into
    // &amp;lt;.
    EXPECT_EQ(HtmlText::Escape("<a href=\"x\" title='y'>&</a>"),
              "&lt;a href=&quot;x&quot; title=&#39;y&#39;&gt;&amp;&lt;/a&gt;");
    EXPECT_EQ(HtmlText::Cookie("a=1; harvo_session=abc; b=2", "harvo_session"), "abc");
    // The name has to match as a whole: a cookie whose name merely ends in the one asked for is
    // not taken. A cookie that is not there gives an empty text.
    EXPECT_EQ(HtmlText::Cookie("xharvo_session=abc", "harvo_session"), "");
}

TEST(AdminServer, DoesNotStartWithoutAPassword) {
    TempFolder folder;
    SqliteStore store((folder.path() / "w.db").string());
    std::ostringstream log;
    // There is no password file yet in the fresh folder. The constructor itself throws, so a
    // server without a password never gets as far as Start.
    EXPECT_THROW(AdminServer(AdminServer::Settings{"127.0.0.1", 0}, store,
                             AdminPassword::ForDatabase(store.path()), log),
                 std::runtime_error);
    // Nor with a damaged file, nor with a password in the clear.
    std::ofstream(store.path() + ".admin-password") << "floor-supervisor\n";
    // The stream above is a temporary that closes at the end of its statement, so the text is in
    // the file before it is read here.
    EXPECT_THROW(AdminServer(AdminServer::Settings{"127.0.0.1", 0}, store,
                             AdminPassword::ForDatabase(store.path()), log),
                 std::runtime_error);
    // The file holds exactly this text, and it is still refused: the content is not compared with
    // the password as plain text.
    EXPECT_FALSE(AdminPassword::ForDatabase(store.path()).Accepts("floor-supervisor"));
}

} // namespace
} // namespace harvo::server::testing
