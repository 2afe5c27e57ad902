// harvo-server on one shared database behind nginx, on 1, 2 and 3 instances,
// beside the single server on its own SQLite file, in one run: the settings
// read and committed pick confirmations, each level run several times in turn
// and the medians compared. Each instance gets a few service threads of its
// own (HARVO_BENCH_INSTANCE_THREADS, default 2), as one small machine of a
// site would have; the load comes from keep-alive HTTP/1.0 connections, one
// device and pick list each. Before the rounds every table of the PostgreSQL
// database is analyzed, as autovacuum soon does on a site, so the planner
// works from the statistics a running site has; the SQLite file is measured
// as harvo-server leaves it (nothing analyzes it). Loopback only.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "client_answer.h"
#include "client_requests.h"
#include "cluster_database.h"
#include "harvo_cluster.h"
#include "http_client.h"
#include "nginx_balancer.h"
#include "support/pair_report.h"
#include "test_server.h"

namespace {

using namespace harvo::server::testing;
using Clock = std::chrono::steady_clock;

constexpr int kConnections = 24;
constexpr int kRounds = 3;
constexpr int kSettingsPerConnection = 400;
constexpr int kPicksPerConnection = 60;
constexpr std::int64_t kFirstId = 700000;
constexpr std::int64_t kStockroom = 700000;

int InstanceThreads() {
    const char* value = std::getenv("HARVO_BENCH_INSTANCE_THREADS");
    return value != nullptr && std::atoi(value) > 0 ? std::atoi(value) : 2;
}

Device BenchDevice(int c) {
    return Device{"DEMO", "BN" + std::to_string(c), kFirstId + c};
}

// Per connection a device, a pick list of one-piece lines in a stockroom of
// its own and a stock line to pick from, so the picks of two devices never
// wait for each other's rows.
std::string BenchRows(std::int64_t lines) {
    const std::string glove = "(SELECT id FROM products WHERE code = 'GLV400'), (SELECT id FROM "
                              "sizes WHERE code = 'STD'), (SELECT id FROM grades WHERE code = "
                              "'A')";
    std::string sql =
        "INSERT INTO stockrooms (id, plant_id, code, description, has_areas) SELECT " +
        std::to_string(kStockroom) + ", id, 'BENCH', 'Bench', 0 FROM plants WHERE code = 'DEMO';\n";
    for (int c = 0; c < kConnections; ++c) {
        const std::string id = std::to_string(kFirstId + c);
        sql += "INSERT INTO devices (id, plant_id, code) SELECT " + id + ", id, '" +
               BenchDevice(c).code + "' FROM plants WHERE code = 'DEMO';\n" +
               "INSERT INTO locations (id, plant_id, stockroom_id, scan_code) SELECT " + id +
               ", id, " + std::to_string(kStockroom) + ", 'BN-" + id +
               "' FROM plants WHERE code = 'DEMO';\n" +
               "INSERT INTO stock_lines (id, location_id, product_id, size_id, grade_id, "
               "quantity) VALUES (" +
               id + ", " + id + ", " + glove + ", 100000000);\n" +
               "INSERT INTO ledger (operation, kind, stock_line_id, delta) VALUES ('BENCH', "
               "'initial', " +
               id + ", 100000000);\n" +
               "INSERT INTO pick_lists (id, number, stockroom_id, device_id, status) VALUES (" +
               id + ", " + id + ", " + std::to_string(kStockroom) + ", " + id + ", 10);\n" +
               "WITH RECURSIVE n(s) AS (SELECT 1 UNION ALL SELECT s + 1 FROM n WHERE s < " +
               std::to_string(lines) +
               ") INSERT INTO pick_lines (pick_list_id, sequence, location_id, product_id, "
               "size_id, grade_id, quantity_to_pick) SELECT " +
               id + ", s, " + id + ", " + glove + ", 1 FROM n;\n";
    }
    return sql;
}

struct Load {
    double perSecond = 0;
    double p50Ms = 0;
    double p99Ms = 0;
    std::int64_t failed = 0;
};

// `kConnections` threads each send `perConnection` requests to `port`, the
// i-th body of connection c being body(c, i).
template <typename Body>
Load Run(std::uint16_t port, int perConnection, const char* function, Body body) {
    std::vector<std::vector<double>> measured(kConnections);
    std::vector<std::int64_t> failed(kConnections, 0);
    std::vector<std::thread> threads;
    const auto started = Clock::now();
    for (int c = 0; c < kConnections; ++c) {
        threads.emplace_back([&, c] {
            HttpClient client(port);
            const Device device = BenchDevice(c);
            measured[c].reserve(perConnection);
            for (int i = 0; i < perConnection; ++i) {
                const std::string request = Envelope(ServiceHeader(function, device), body(c, i));
                const auto begin = Clock::now();
                const HttpAnswer answer = client.Post(request);
                measured[c].push_back(
                    std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
                if (answer.status != 200 || answer.body.find("&lt;Code") != std::string::npos) {
                    ++failed[c];
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
    std::vector<double> all;
    Load load;
    for (int c = 0; c < kConnections; ++c) {
        all.insert(all.end(), measured[c].begin(), measured[c].end());
        load.failed += failed[c];
    }
    load.perSecond = static_cast<double>(all.size()) / elapsed;
    load.p50Ms = harvo::bench::Percentile(all, 50);
    load.p99Ms = harvo::bench::Percentile(all, 99);
    return load;
}

// One service to measure: a port and where each device's pick list stands.
class Target {
public:
    Target(std::string name, std::uint16_t port) : m_name(std::move(name)), m_port(port) {}

    const std::string& name() const { return m_name; }

    Load Settings() {
        return Run(m_port, kSettingsPerConnection, "HARVOSETTINGS",
                   [](int c, int) { return SettingsBody("DEMO", BenchDevice(c).code); });
    }
    // Confirms the next lines of every device's list.
    Load Picks(std::vector<std::int64_t>& nextLine) {
        return Run(m_port, kPicksPerConnection, "HARVOPICKLINEANDQUANTITY",
                   [&nextLine](int c, int) {
                       const std::int64_t id = kFirstId + c;
                       const Picked picked{nextLine[c]++, id, 1};
                       return PickLineBody(id, &id, &picked);
                   });
    }

    std::vector<double> settings;
    std::vector<double> picks;

private:
    std::string m_name;
    std::uint16_t m_port;
};

// Takes each device's list once, so the confirmations that follow count.
void TakeLists(std::uint16_t port) {
    for (int c = 0; c < kConnections; ++c) {
        HttpClient client(port);
        const Device device = BenchDevice(c);
        const ClientAnswer answer =
            client.Call("HARVOPICKLIST", PickListBody(device.id, kStockroom, "-1"), device);
        if (!answer.ok()) {
            throw std::runtime_error("the bench's pick list was refused: " + answer.code);
        }
    }
}

void Scaling() {
    const int threads = InstanceThreads();
    const std::int64_t lines = kRounds * 4 * kPicksPerConnection + 10;
    // The single server on its own SQLite file.
    TempFolder sqliteFolder;
    auto sqlite = ClusterDatabase::Start(ClusterDatabase::Engine::Sqlite, sqliteFolder.path());
    sqlite->FillDemo(sqliteFolder.path());
    sqlite->Execute(BenchRows(lines));
    ChildServer single({"--db", sqlite->Url(), "--listen", "127.0.0.1:0", "--threads",
                        std::to_string(threads), "--max-connections-per-client", "512"},
                       sqliteFolder.path() / "single.log");
    TakeLists(single.port());

    // Three instances on one PostgreSQL, and balancers in front of the
    // first one, the first two and all three.
    TempFolder folder;
    auto shared = ClusterDatabase::Start(ClusterDatabase::Engine::Postgres, folder.path());
    shared->FillDemo(folder.path());
    shared->Execute(BenchRows(lines));
    HarvoCluster cluster(shared->Url(), 3, folder.path(), {"--threads", std::to_string(threads)});
    // Four workers each, so the balancer is not what limits three instances.
    NginxBalancer one({cluster.InstancePort(0)}, 4);
    NginxBalancer two({cluster.InstancePort(0), cluster.InstancePort(1)}, 4);
    NginxBalancer three({cluster.InstancePort(0), cluster.InstancePort(1), cluster.InstancePort(2)},
                        4);
    TakeLists(three.port());
    // Tables the planner has no statistics of: PostgreSQL counts their rows
    // as -1 until they are first analyzed or vacuumed.
    const std::string unanalyzed =
        "SELECT count(*) FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace WHERE "
        "n.nspname = current_schema() AND c.relkind = 'r' AND c.reltuples < 0";
    const std::int64_t tables =
        shared->Scalar("SELECT count(*) FROM pg_class c JOIN pg_namespace n ON n.oid = "
                       "c.relnamespace WHERE n.nspname = current_schema() AND c.relkind = 'r'");
    const std::int64_t before = shared->Scalar(unanalyzed);
    shared->Execute("ANALYZE");
    const std::int64_t after = shared->Scalar(unanalyzed);
    std::printf("PostgreSQL: ANALYZE of every table before the rounds (%lld of %lld tables "
                "without statistics before, %lld after); SQLite as harvo-server leaves it, "
                "unanalyzed\n",
                static_cast<long long>(before), static_cast<long long>(tables),
                static_cast<long long>(after));

    std::vector<Target> targets{{"SQLite, 1 server", single.port()},
                                {"PostgreSQL, 1 instance", one.port()},
                                {"PostgreSQL, 2 instances", two.port()},
                                {"PostgreSQL, 3 instances", three.port()}};
    // The SQLite file and the PostgreSQL lists are picked separately.
    std::vector<std::int64_t> sqliteLines(kConnections, 1);
    std::vector<std::int64_t> sharedLines(kConnections, 1);
    std::printf("%d keep-alive connections, one device and pick list each; %d service threads "
                "per instance; per round and target %d settings reads and %d committed one-piece "
                "picks per connection; %d rounds in turn; medians\n",
                kConnections, threads, kSettingsPerConnection, kPicksPerConnection, kRounds);
    for (int round = 0; round < kRounds; ++round) {
        // In turn, so a drift of the machine falls on all alike.
        for (std::size_t t = 0; t < targets.size(); ++t) {
            Target& target = targets[t];
            const Load settings = target.Settings();
            const Load picks = target.Picks(t == 0 ? sqliteLines : sharedLines);
            std::printf("round %d, %s: settings %.0f/s p50 %.2f p99 %.2f ms (%lld failed); "
                        "picks %.0f/s p50 %.2f p99 %.2f ms (%lld failed)\n",
                        round + 1, target.name().c_str(), settings.perSecond, settings.p50Ms,
                        settings.p99Ms, static_cast<long long>(settings.failed), picks.perSecond,
                        picks.p50Ms, picks.p99Ms, static_cast<long long>(picks.failed));
            if (settings.failed + picks.failed > 0) {
                throw std::runtime_error("requests failed on " + target.name());
            }
            target.settings.push_back(settings.perSecond);
            target.picks.push_back(picks.perSecond);
        }
    }
    for (const Target& target : targets) {
        std::printf("%-26s settings %8.0f/s   committed picks %8.0f/s\n", target.name().c_str(),
                    harvo::bench::Median(target.settings), harvo::bench::Median(target.picks));
    }
    const double settings1 = harvo::bench::Median(targets[1].settings);
    const double picks1 = harvo::bench::Median(targets[1].picks);
    harvo::bench::PrintPair("settings, 2 vs 1 instance", harvo::bench::Median(targets[2].settings),
                            settings1, "/s", 0);
    harvo::bench::PrintPairAtLeast("settings, 3 vs 1 instance",
                                   harvo::bench::Median(targets[3].settings), settings1, "/s", 2.5);
    harvo::bench::PrintPair("committed picks, 2 vs 1 instance",
                            harvo::bench::Median(targets[2].picks), picks1, "/s", 0);
    harvo::bench::PrintPairAtLeast("committed picks, 3 vs 1 instance",
                                   harvo::bench::Median(targets[3].picks), picks1, "/s", 1.5);
    harvo::bench::PrintPair("settings, 3 instances vs the single SQLite server",
                            harvo::bench::Median(targets[3].settings),
                            harvo::bench::Median(targets[0].settings), "/s", 0);
    harvo::bench::PrintPair("committed picks, 3 instances vs the single SQLite server",
                            harvo::bench::Median(targets[3].picks),
                            harvo::bench::Median(targets[0].picks), "/s", 0);
}

} // namespace

int main() {
    try {
        Scaling();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_server_cluster_scaling: %s\n", error.what());
        return 1;
    }
    return 0;
}
