// Requests from many threads share group commits, each in a savepoint of its
// own: a request that fails leaves no trace, and the others in its group keep
// theirs.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "server/engines/sqlite/group_writer.h"
#include "server/engines/sqlite/sqlite_connection.h"
#include "test_server.h"

namespace harvo::server::testing {
namespace {

TEST(GroupWriter, AFailedRequestUndoesOnlyItselfAndEveryOtherIsCommitted) {
    TempFolder folder;
    const std::string path = (folder.path() / "writes.db").string();
    SqliteConnection reader(path);
    // The unique pair means a job that was applied twice would fail on its second insert instead
    // of adding a row unnoticed.
    reader.Execute("CREATE TABLE picks (thread INTEGER, n INTEGER, UNIQUE (thread, n))");
    constexpr int kThreads = 16;
    constexpr int kEach = 40;
    std::atomic<int> answered{0};
    std::atomic<int> refused{0};
    {
        GroupWriter writer(path);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                for (int n = 0; n < kEach; ++n) {
                    try {
                        // Run waits for the job, so the lambda may capture the loop's locals by
                        // reference. It hands the job's return value, or the exception the job
                        // threw, to the thread that called it.
                        const int written = writer.Run([&](SqliteConnection* db) {
                            SqliteTransaction transaction(*db, TransactionKind::Write);
                            db->Prepare("INSERT INTO picks (thread, n) VALUES (?1, ?2)")
                                .Bind(1, std::int64_t{t})
                                .Bind(2, std::int64_t{n})
                                .Run();
                            // Thrown after the insert but before Commit, so there is a written row
                            // to undo; a throw before the insert would prove nothing about the
                            // rollback.
                            if (n % 3 == 0) {
                                throw std::runtime_error("refused after writing");
                            }
                            transaction.Commit();
                            return n;
                        });
                        EXPECT_EQ(written, n);
                        ++answered;
                    } catch (const std::runtime_error&) {
                        ++refused;
                    }
                }
            });
        }
        for (auto& thread : threads) {
            thread.join();
        }
    }
    // Rounds up the multiples of 3 from 0 to kEach - 1: (40 + 2) / 3 = 14, namely 0, 3 and so on
    // to 39. That makes 16 * 14 = 224 refusals and 16 * 26 = 416 answers.
    constexpr int kRefusedEach = (kEach + 2) / 3;
    EXPECT_EQ(refused, kThreads * kRefusedEach);
    EXPECT_EQ(answered, kThreads * (kEach - kRefusedEach));
    // The second column counts rows left behind by refused jobs. Over an empty table sum gives
    // NULL, which coalesce turns into 0.
    auto count = reader.Prepare("SELECT count(*), coalesce(sum(n % 3 = 0), 0) FROM picks");
    ASSERT_TRUE(count.Step());
    EXPECT_EQ(count.Int(0), answered.load());
    EXPECT_EQ(count.Int(1), 0);
}

// A posted job is not waited for, yet a request queued after it finds its
// change; one that fails is dropped without taking anything else with it.
TEST(GroupWriter, APostedJobRunsBeforeEverythingQueuedAfterIt) {
    TempFolder folder;
    const std::string path = (folder.path() / "writes.db").string();
    SqliteConnection setup(path);
    setup.Execute("CREATE TABLE marks (n INTEGER PRIMARY KEY)");
    GroupWriter writer(path);
    // The returned job holds n and fail by value, because Post does not wait and the job may run
    // after the caller's variables have changed.
    auto mark = [](std::int64_t n, bool fail) {
        return [n, fail](SqliteConnection* db) {
            SqliteTransaction transaction(*db, TransactionKind::Write);
            db->Prepare("INSERT INTO marks (n) VALUES (?1)").Bind(1, n).Run();
            if (fail) {
                throw std::runtime_error("refused after writing");
            }
            transaction.Commit();
        };
    };
    // Each round posts a mark and at once looks for it through the same writer. Every tenth mark
    // fails: for n = 10 the count must be 0, and for n = 11 it must be 1 again, although the job
    // before it was rolled back.
    for (std::int64_t n = 1; n <= 200; ++n) {
        writer.Post(mark(n, n % 10 == 0));
        const std::int64_t found = writer.Run([n](SqliteConnection* db) {
            auto query = db->Prepare("SELECT count(*) FROM marks WHERE n = ?1");
            query.Bind(1, n);
            query.Step();
            return query.Int(0);
        });
        EXPECT_EQ(found, n % 10 == 0 ? 0 : 1) << n;
    }
}

} // namespace
} // namespace harvo::server::testing
