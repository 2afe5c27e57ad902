// Under writers and readers at once the write-ahead log stays bounded: the
// checkpoints keep up although some reader always holds a snapshot.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <tuple>
#include <vector>

#include "client_answer.h"
#include "client_requests.h"
#include "http_client.h"
#include "test_server.h"
#include "warehouse_checks.h"

namespace harvo::server::testing {
namespace {

// 64 MiB, or 67,108,864 bytes.
constexpr std::uintmax_t kWalLimit = 64u * 1024 * 1024;

TEST(WalBound, SixteenWritersAndSixteenReadersNeverGrowTheLogBeyondItsLimit) {
    TestServer server;
    // SQLite keeps the write-ahead log beside the database, under the same name with "-wal" added.
    const std::filesystem::path wal = server.store().path() + "-wal";
    const std::int64_t source = server.LocationId("A-01-04");
    const std::int64_t target = server.LocationId("A-01-05");
    // Moves only shift stock between locations, so this sum must be the same at the end.
    const std::int64_t totalBefore = server.Scalar("SELECT sum(quantity) FROM stock_lines");
    {
        // Makes the line at the target that the writers move back from.
        HttpClient client(server.port());
        ASSERT_TRUE(client.Call("HARVOMOVESTOCK", MoveBody(5087, source, 6, 1, {}, target)).ok());
    }
    // The unit moved above stays at the target throughout: each writer moves one there before it
    // moves one back, so this line does not run empty while the calls succeed.
    const std::int64_t back =
        server.Scalar("SELECT id FROM stock_lines WHERE location_id = " + std::to_string(target) +
                      " AND product_id = 4 AND size_id = 6 AND grade_id = 1");
    ASSERT_GT(back, 0);

    std::atomic<std::uintmax_t> peak{0};
    std::atomic<std::uintmax_t> samples{0};
    // Taken after every answer, while the other clients go on.
    auto sample = [&] {
        // With an error code file_size does not throw, which in a client thread would end the
        // whole process. A log that cannot be measured is left out of the samples.
        std::error_code missing;
        const std::uintmax_t size = std::filesystem::file_size(wal, missing);
        if (!missing) {
            std::uintmax_t seen = peak.load();
            // Raises the peak without a lock. A failed exchange reloads seen, so if this thread
            // has 5000 and another stores 6000 first, the loop ends and 6000 stays.
            while (size > seen && !peak.compare_exchange_weak(seen, size)) {
            }
            ++samples;
        }
    };
    constexpr int kClients = 16;
    constexpr int kRounds = 60;
    std::atomic<int> failed{0};
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.emplace_back([&] {
            HttpClient client(server.port());
            for (int round = 0; round < kRounds; ++round) {
                // One unit goes out and comes back, so a complete round leaves both locations as
                // they were. The writers make 16 * 60 * 2 = 1920 moves in all.
                for (const auto& [from, line, to] : {std::tuple{source, std::int64_t{6}, target},
                                                     std::tuple{target, back, source}}) {
                    if (!client.Call("HARVOMOVESTOCK", MoveBody(5087, from, line, 1, {}, to))
                             .ok()) {
                        ++failed;
                    }
                    sample();
                }
            }
        });
        clients.emplace_back([&] {
            HttpClient client(server.port());
            for (int round = 0; round < kRounds; ++round) {
                // A round counts as one failure at most, since the second request is not sent when
                // the first fails.
                if (!client.Call("HARVOSETTINGS", SettingsBody("DEMO", "HH01")).ok() ||
                    !client.Call("HARVOSTOCKEDITEMS", StockedItemsBody(5087, source)).ok()) {
                    ++failed;
                }
                sample();
            }
        });
    }
    for (auto& client : clients) {
        client.join();
    }
    EXPECT_EQ(failed, 0);
    // Without a single sample the peak would still be 0 and the limit below would pass without
    // having measured anything.
    EXPECT_GT(samples, 0u);
    EXPECT_LT(peak, kWalLimit) << "peak " << peak << " bytes";
    RecordProperty("wal_peak_bytes", std::to_string(peak.load()));
    EXPECT_EQ(server.Scalar("SELECT sum(quantity) FROM stock_lines"), totalBefore);
    EXPECT_EQ(InvariantViolations(server.store()), std::vector<std::string>{});
}

} // namespace
} // namespace harvo::server::testing
