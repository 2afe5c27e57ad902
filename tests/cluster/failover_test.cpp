// Three harvo-server processes on one database behind nginx, as a site runs
// them: sixteen handhelds pick, count and move while one instance is killed
// and started again and the database server restarts. Every answered change
// must be applied exactly once, and the handhelds may see only clean errors.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "child_wait.h"
#include "client_answer.h"
#include "client_requests.h"
#include "cluster_database.h"
#include "harvo_cluster.h"
#include "http_client.h"
#include "test_server.h"
#include "wire/service_constants.h"

namespace harvo::server::testing {
namespace {

using A = ClientAnswer;

constexpr int kHandhelds = 16;
constexpr std::int64_t kLines = 1000;
constexpr std::int64_t kSourceStock = 1000000;
constexpr std::int64_t kCountStock = 50;

// The ids of one handheld's rows, far above the demo warehouse's.
struct HandheldRows {
    explicit HandheldRows(int h)
        : device{"DEMO", "LD" + std::to_string(10 + h), 800000 + h}, pickList(800000 + h),
          source(800000 + 3 * h), target(800001 + 3 * h), counted(800002 + 3 * h) {}
    Device device;
    std::int64_t pickList;
    // Location ids, each with one stock line of the same id.
    std::int64_t source, target, counted;
};
constexpr std::int64_t kStockroom = 800000;

// Every handheld picks from, moves from and counts at rows of its own, so it
// knows exactly what its changes must have done.
std::string LoadRows() {
    std::string sql =
        "INSERT INTO stockrooms (id, plant_id, code, description, has_areas) SELECT 800000, id, "
        "'LOAD', 'Load', 0 FROM plants WHERE code = 'DEMO';\n";
    const std::string glove = "(SELECT id FROM products WHERE code = 'GLV400'), (SELECT id FROM "
                              "sizes WHERE code = 'STD'), (SELECT id FROM grades WHERE code = "
                              "'A')";
    for (int h = 0; h < kHandhelds; ++h) {
        const HandheldRows rows(h);
        const std::string id = std::to_string(rows.device.id);
        sql += "INSERT INTO devices (id, plant_id, code, default_stockroom_id) SELECT " + id +
               ", id, '" + rows.device.code + "', 800000 FROM plants WHERE code = 'DEMO';\n";
        for (const std::int64_t location : {rows.source, rows.target, rows.counted}) {
            const std::string l = std::to_string(location);
            sql += "INSERT INTO locations (id, plant_id, stockroom_id, scan_code) SELECT " + l +
                   ", id, 800000, 'LD-" + l + "' FROM plants WHERE code = 'DEMO';\n";
        }
        for (const auto& [line, quantity] : {std::pair{rows.source, kSourceStock},
                                             {rows.target, 0},
                                             {rows.counted, kCountStock}}) {
            const std::string l = std::to_string(line);
            sql += "INSERT INTO stock_lines (id, location_id, product_id, size_id, grade_id, "
                   "quantity) VALUES (" +
                   l + ", " + l + ", " + glove + ", " + std::to_string(quantity) + ");\n";
            if (quantity > 0) {
                sql += "INSERT INTO ledger (operation, kind, stock_line_id, delta) VALUES "
                       "('LOAD', 'initial', " +
                       l + ", " + std::to_string(quantity) + ");\n";
            }
        }
        const std::string list = std::to_string(rows.pickList);
        sql += "INSERT INTO pick_lists (id, number, stockroom_id, device_id, status) VALUES (" +
               list + ", " + list + ", 800000, " + id + ", 10);\n";
        sql += "WITH RECURSIVE n(s) AS (SELECT 1 UNION ALL SELECT s + 1 FROM n WHERE s < " +
               std::to_string(kLines) +
               ") INSERT INTO pick_lines (pick_list_id, sequence, location_id, product_id, "
               "size_id, grade_id, quantity_to_pick) SELECT " +
               list + ", s, " + std::to_string(rows.source) + ", " + glove + ", 1 FROM n;\n";
    }
    return sql;
}

// What the handhelds saw, shared with the test's own thread.
struct Site {
    std::uint16_t port = 0;
    std::mutex mutex;
    std::condition_variable changed;
    std::int64_t answered = 0;
    std::atomic<bool> stop{false};
    // Set when the test fails part way: handhelds stop repeating at once.
    std::atomic<bool> abandon{false};
    // From the database server's restart on, a commit whose connection broke
    // has an outcome the instance cannot know; it answers `Error` then.
    std::atomic<bool> databaseRestarted{false};
    int errorButMade = 0;
    // Clean errors by kind: "502", "503", "connection", "fault", "Error".
    std::map<std::string, int> cleanErrors;
    std::vector<std::string> unexpected;

    void Note(std::map<std::string, int>::key_type kind) {
        std::lock_guard lock(mutex);
        ++cleanErrors[kind];
    }
    void Unexpected(const std::string& what) {
        std::lock_guard lock(mutex);
        unexpected.push_back(what);
    }
};

// One simulated handheld: a keep-alive connection to the balancer, opened
// again after any error.
class Handheld final {
public:
    Handheld(Site& site, int h) : m_site(site), m_rows(h) {}

    // One exchange. Nothing when it gave no answer the device can trust: a
    // broken connection, 502 or 503 from the balancer, a SOAP fault, or
    // `Error` (the service says nothing was changed). Anything else unclean is
    // noted as unexpected.
    std::optional<A> Call(std::string_view function, const std::string& body) {
        std::optional<HttpAnswer> http;
        try {
            if (!m_client) {
                m_client = std::make_unique<HttpClient>(m_site.port);
            }
            http = m_client->Post(Envelope(ServiceHeader(function, m_rows.device), body));
        } catch (const std::exception&) {
        }
        if (!http || http->closed || http->status == 0) {
            m_client.reset();
            return Failed("connection");
        }
        if (http->status == 502 || http->status == 503) {
            m_client.reset();
            return Failed(std::to_string(http->status));
        }
        const A answer = A::Read(http->body, wire::FindServiceFunction(function)->answerRoot);
        if (http->status == 500 && answer.fault) {
            return Failed("fault");
        }
        if (http->status != 200 || answer.fault) {
            m_client.reset();
            m_site.Unexpected(m_rows.device.code + " " + std::string(function) + ": HTTP " +
                              std::to_string(http->status) + " " + http->body.substr(0, 200));
            return Failed("unexpected");
        }
        if (answer.code == "Error") {
            return Failed("Error");
        }
        {
            std::lock_guard lock(m_site.mutex);
            ++m_site.answered;
        }
        m_site.changed.notify_all();
        return answer;
    }

    // Sends a request that may safely be sent again until it is answered.
    A Repeat(std::string_view function, const std::string& body) {
        while (!m_site.abandon) {
            if (auto answer = Call(function, body)) {
                return *answer;
            }
        }
        A abandoned;
        abandoned.code = "abandoned";
        return abandoned;
    }

    // Confirms the line handed out last in full; false once the list is done.
    bool PickNext() {
        if (!m_line) {
            if (m_listDone) {
                return false;
            }
            const A taken =
                Repeat("HARVOPICKLIST", PickListBody(m_rows.device.id, kStockroom, "-1"));
            if (!Expect(taken, "pick list")) {
                return false;
            }
            const A line = Repeat("HARVOPICKLINEANDQUANTITY",
                                  PickLineBody(m_rows.device.id, &m_rows.pickList, nullptr));
            if (!Expect(line, "first pick line")) {
                return false;
            }
            TakeLine(line);
            return m_line.has_value();
        }
        // A confirmation sent twice changes nothing, so it is repeated until
        // its answer arrives.
        const Picked confirm = *m_line;
        const A next = Repeat("HARVOPICKLINEANDQUANTITY",
                              PickLineBody(m_rows.device.id, &m_rows.pickList, &confirm));
        if (!Expect(next, "pick confirmation")) {
            return false;
        }
        ++picked;
        TakeLine(next);
        return true;
    }

    // Moves one piece from its source to its target. A move is never sent
    // twice: without an answer the source's stock says whether it was made.
    void Move() {
        const auto answer = Call("HARVOMOVESTOCK", MoveBody(m_rows.device.id, m_rows.source,
                                                            m_rows.source, 1, {}, m_rows.target));
        if (answer) {
            if (Expect(*answer, "move")) {
                ++moved;
            }
            return;
        }
        ++movesInDoubt;
        // `Error` promises that nothing was changed; the others may hide a
        // committed move.
        const bool promisedUnchanged = m_lastFailure == "Error";
        const A stocked =
            Repeat("HARVOSTOCKEDITEMS", StockedItemsBody(m_rows.device.id, m_rows.source));
        const std::int64_t left =
            A::AttrInt(stocked.root.child("MoveItemLines").first_child(), "QNU");
        const std::int64_t expected = kSourceStock - picked - moved;
        if (left == expected - 1) {
            ++moved;
            if (promisedUnchanged && m_site.databaseRestarted) {
                std::lock_guard lock(m_site.mutex);
                ++m_site.errorButMade;
            } else if (promisedUnchanged) {
                m_site.Unexpected(m_rows.device.code + " move answered Error was made");
            }
        } else if (left != expected) {
            m_site.Unexpected(m_rows.device.code + " source holds " + std::to_string(left) +
                              " after a move without an answer, expected " +
                              std::to_string(expected) + " or one less");
        }
    }

    // Counts its count location: 50 and 51 by turns. A count sets the stock
    // to what was counted, so it is repeated until answered.
    void Count() {
        const A line = Repeat("HARVOCOUNTLINE", CountLineBody(m_rows.device.id, m_rows.counted));
        if (!Expect(line, "count line")) {
            return;
        }
        const std::int64_t value = kCountStock + (counts % 2);
        const A counted = Repeat(
            "HARVOSTOCKCOUNT", StockCountBody(m_rows.device.id, m_rows.counted,
                                              A::Int(line.root.child("CountLine"), "SRG"), value));
        if (!Expect(counted, "count")) {
            return;
        }
        lastCounted = value;
        ++counts;
        // The next line asked for closes the count: there is only one. If
        // that answer is lost after the close, asking again opens a new
        // count, which hands out the line again.
        const int failuresBefore = failures;
        const A none = Repeat("HARVOCOUNTLINE", CountLineBody(m_rows.device.id, m_rows.counted));
        const bool reopened = none.ok() && failures != failuresBefore;
        if (none.code != "HRVO028" && !reopened) {
            m_site.Unexpected(m_rows.device.code + " count not closed: " + none.code);
        }
    }

    const HandheldRows& rows() const { return m_rows; }

    std::int64_t picked = 0;
    std::int64_t moved = 0;
    std::int64_t movesInDoubt = 0;
    std::int64_t counts = 0;
    std::int64_t lastCounted = kCountStock;
    // Calls that gave no answer to trust.
    int failures = 0;

private:
    std::optional<A> Failed(const std::string& kind) {
        m_lastFailure = kind;
        ++failures;
        if (kind != "unexpected") {
            m_site.Note(kind);
        }
        return std::nullopt;
    }

    bool Expect(const A& answer, const char* what) {
        if (answer.ok()) {
            return true;
        }
        m_site.Unexpected(m_rows.device.code + " " + what + " refused: " + answer.code + " " +
                          answer.message);
        return false;
    }

    void TakeLine(const A& answer) {
        const auto line = answer.root.child("PickLine");
        if (!line) {
            m_line.reset();
            m_listDone = true;
            return;
        }
        m_line = Picked{A::Int(line, "PS"), A::Int(line, "SLID"), A::Int(line, "QTP")};
    }

    Site& m_site;
    HandheldRows m_rows;
    std::unique_ptr<HttpClient> m_client;
    std::optional<Picked> m_line;
    bool m_listDone = false;
    // Why the last call gave no answer to trust.
    std::string m_lastFailure;
};

void Work(Site& site, Handheld& handheld) {
    while (!site.stop) {
        handheld.PickNext();
        handheld.Move();
        handheld.Count();
    }
}

// Waits until the handhelds have had `more` answers since the call; false
// when they do not get them within a minute.
bool AwaitAnswers(Site& site, std::int64_t more) {
    std::unique_lock lock(site.mutex);
    const std::int64_t until = site.answered + more;
    return site.changed.wait_for(lock, std::chrono::minutes(1),
                                 [&] { return site.answered >= until; });
}

class Failover : public ::testing::TestWithParam<ClusterDatabase::Engine> {};

TEST_P(Failover, SixteenHandheldsLoseNothingThroughTheOutages) {
    TempFolder folder;
    std::unique_ptr<ClusterDatabase> database = ClusterDatabase::Start(GetParam(), folder.path());
    database->FillDemo(folder.path());
    database->Execute(LoadRows());
    HarvoCluster cluster(database->Url(), 3, folder.path(), {"--threads", "4"});

    Site site;
    site.port = cluster.port();
    std::vector<std::unique_ptr<Handheld>> handhelds;
    std::vector<std::thread> threads;
    for (int h = 0; h < kHandhelds; ++h) {
        handhelds.push_back(std::make_unique<Handheld>(site, h));
    }
    for (auto& handheld : handhelds) {
        threads.emplace_back(Work, std::ref(site), std::ref(*handheld));
    }
    // Stops the handhelds also when a step below fails.
    struct Joiner {
        Site& site;
        std::vector<std::thread>& threads;
        ~Joiner() {
            site.stop = true;
            site.abandon = true;
            for (std::thread& thread : threads) {
                if (thread.joinable()) {
                    thread.join();
                }
            }
        }
    } joiner{site, threads};

    ASSERT_TRUE(AwaitAnswers(site, 500));
    cluster.Kill(1);
    ASSERT_TRUE(AwaitAnswers(site, 1000)) << "two instances did not carry the load";
    cluster.Restart(1);
    // The balancer tries the instance again once its rest after the failure
    // is over; then it serves again.
    ASSERT_TRUE(WaitForText(cluster.LogFile(1), "code=OK", cluster.InstancePid(1),
                            std::chrono::seconds(60)));
    ASSERT_TRUE(AwaitAnswers(site, 500));
    if (database->CanRestart()) {
        site.databaseRestarted = true;
        database->Restart();
        ASSERT_TRUE(AwaitAnswers(site, 1000)) << "the instances did not recover from the restart";
    }
    site.stop = true;
    for (std::thread& thread : threads) {
        thread.join();
    }
    // Every instance outlived the outages and stops cleanly.
    for (const int status : cluster.Stop()) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }

    EXPECT_EQ(site.unexpected, std::vector<std::string>{});
    std::string errors;
    for (const auto& [kind, count] : site.cleanErrors) {
        errors += kind + "=" + std::to_string(count) + " ";
    }
    RecordProperty("clean_errors", errors);
    RecordProperty("answered", static_cast<int>(site.answered));
    std::printf("answered %lld, clean errors: %s\n", static_cast<long long>(site.answered),
                errors.c_str());

    std::int64_t picked = 0;
    std::int64_t moved = 0;
    for (const auto& handheld : handhelds) {
        const HandheldRows& rows = handheld->rows();
        const std::string source = std::to_string(rows.source);
        const std::string list = std::to_string(rows.pickList);
        SCOPED_TRACE(rows.device.code);
        picked += handheld->picked;
        moved += handheld->moved;
        EXPECT_EQ(database->Scalar("SELECT quantity FROM stock_lines WHERE id = " + source),
                  kSourceStock - handheld->picked - handheld->moved);
        EXPECT_EQ(database->Scalar("SELECT quantity FROM stock_lines WHERE id = " +
                                   std::to_string(rows.target)),
                  handheld->moved);
        EXPECT_EQ(database->Scalar("SELECT count(*) FROM ledger WHERE kind = 'move-out' AND "
                                   "stock_line_id = " +
                                   source),
                  handheld->moved);
        EXPECT_EQ(database->Scalar("SELECT quantity FROM stock_lines WHERE id = " +
                                   std::to_string(rows.counted)),
                  handheld->lastCounted);
        // Each confirmed line is done and taken off the stock exactly once.
        EXPECT_EQ(database->Scalar("SELECT count(*) FROM pick_lines WHERE done = 1 AND "
                                   "pick_list_id = " +
                                   list),
                  handheld->picked);
        EXPECT_EQ(
            database->Scalar("SELECT count(*) FROM pick_lines pl WHERE pick_list_id = " + list +
                             " AND (SELECT count(*) FROM ledger WHERE pick_line_id = pl.id "
                             "AND kind = 'pick') != pl.done"),
            0);
    }
    EXPECT_EQ(database->InvariantViolations(), std::vector<std::string>{});
    // The load ran through both outages and did all three kinds of work.
    EXPECT_GT(picked, 0);
    EXPECT_GT(moved, 0);
    std::int64_t inDoubt = 0;
    for (const auto& handheld : handhelds) {
        inDoubt += handheld->movesInDoubt;
    }
    std::printf("picked %lld, moved %lld, moves without an answer %lld, of them answered Error "
                "but made while PostgreSQL stopped %d\n",
                static_cast<long long>(picked), static_cast<long long>(moved),
                static_cast<long long>(inDoubt), site.errorButMade);
    RecordProperty("moves_answered_error_but_made", site.errorButMade);
}

INSTANTIATE_TEST_SUITE_P(Engines, Failover,
                         ::testing::Values(ClusterDatabase::Engine::Sqlite,
                                           ClusterDatabase::Engine::Postgres),
                         [](const auto& info) {
                             return info.param == ClusterDatabase::Engine::Sqlite ? "Sqlite"
                                                                                  : "Postgres";
                         });

} // namespace
} // namespace harvo::server::testing
