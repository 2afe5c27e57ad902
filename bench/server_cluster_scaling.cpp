// harvo-server on one shared database behind nginx, on 1, 2 and 3 instances,
// beside the single server on its own SQLite file, in one run: the settings
// read and committed pick confirmations at 16 and at 64 connections, each
// level run several times in turn and the medians compared. Each instance
// gets a few service threads of its own (HARVO_BENCH_INSTANCE_THREADS,
// default 2), as one small machine of a site would have; the load comes from
// keep-alive HTTP/1.0 connections, one device and pick list each. The
// warehouse is the demo's copied 120 times over (plants DEMO-1 to DEMO-120
// beside DEMO). Before the rounds every table of the PostgreSQL database is
// analyzed, as autovacuum soon does on a site, so the planner works from the
// statistics a running site has; the SQLite file is measured as harvo-server
// leaves it (nothing analyzes it). Beside each PostgreSQL round stand the
// write conflicts PostgreSQL reported (serialization failures and deadlocks,
// from its log; each rolled-back attempt is run again), and pgbench's loop of
// single-row INSERTs on the same cluster at the same connections is the
// anchor of the committed picks. Loopback only.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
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
#include "postgres_instance.h"
#include "server/engines/postgres/postgres_store.h"
#include "server/engines/sqlite/sqlite_connection.h"
#include "server/engines/sqlite/sqlite_store.h"
#include "server/exchange/demo_warehouse.h"
#include "server/exchange/scaled_warehouse.h"
#include "server/exchange/warehouse_copy.h"
#include "support/pair_report.h"
#include "test_server.h"

namespace {

using namespace harvo::server::testing;
using Clock = std::chrono::steady_clock;

// The connection levels measured; the bench's devices serve the largest.
constexpr int kLevels[] = {16, 64};
constexpr int kConnections = 64;
constexpr int kRounds = 3;
constexpr int kSettingsPerConnection = 150;
constexpr int kPicksPerConnection = 60;
// Copies of the demo plant beside it.
constexpr std::int64_t kCopies = 120;
// Above every key of the copies (their devices reach kCopies * 10000).
constexpr std::int64_t kFirstId = 5000000;
constexpr std::int64_t kStockroom = 5000000;
constexpr int kAnchorSeconds = 4;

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

// `connections` threads each send `perConnection` requests to `port`, the
// i-th body of connection c being body(c, i).
template <typename Body>
Load Run(std::uint16_t port, int connections, int perConnection, const char* function, Body body) {
    std::vector<std::vector<double>> measured(connections);
    std::vector<std::int64_t> failed(connections, 0);
    std::vector<std::thread> threads;
    const auto started = Clock::now();
    for (int c = 0; c < connections; ++c) {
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
    for (int c = 0; c < connections; ++c) {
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

    Load Settings(int connections) {
        return Run(m_port, connections, kSettingsPerConnection, "HARVOSETTINGS",
                   [](int c, int) { return SettingsBody("DEMO", BenchDevice(c).code); });
    }
    // Confirms the next lines of every device's list.
    Load Picks(int connections, std::vector<std::int64_t>& nextLine) {
        return Run(m_port, connections, kPicksPerConnection, "HARVOPICKLINEANDQUANTITY",
                   [&nextLine](int c, int) {
                       const std::int64_t id = kFirstId + c;
                       const Picked picked{nextLine[c]++, id, 1};
                       return PickLineBody(id, &id, &picked);
                   });
    }

    // Per connection level: the rates and p99 of each round.
    std::vector<double> settings[std::size(kLevels)];
    std::vector<double> picks[std::size(kLevels)];
    std::vector<double> picksP99[std::size(kLevels)];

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

// Conflicts PostgreSQL has reported in its log so far.
struct Conflicts {
    std::int64_t serialization = 0;
    std::int64_t deadlocks = 0;
};

std::int64_t Occurrences(const std::string& text, const std::string& what) {
    std::int64_t count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos;
         at = text.find(what, at + what.size())) {
        ++count;
    }
    return count;
}

Conflicts ReportedConflicts(const std::filesystem::path& log) {
    std::ifstream in(log);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return Conflicts{Occurrences(text, "could not serialize access"),
                     Occurrences(text, "deadlock detected")};
}

// Fills an empty database with the demo warehouse and kCopies copies of its
// plant: built in an SQLite file of its own, then copied over on PostgreSQL.
void FillScaled(ClusterDatabase& database, const std::filesystem::path& scratch) {
    if (database.engine() == ClusterDatabase::Engine::Sqlite) {
        database.FillDemo(scratch);
        harvo::server::SqliteConnection db(database.Url());
        harvo::server::ScaledWarehouse::AddCopies(db, kCopies);
        return;
    }
    harvo::server::PostgresStore store(database.Url(), 1);
    harvo::server::SqliteStore built(":memory:");
    auto db = built.Acquire();
    harvo::server::DemoWarehouse::Fill(*db);
    harvo::server::ScaledWarehouse::AddCopies(*db, kCopies);
    harvo::server::WarehouseCopy::ToPostgres(*db, store);
}

// pgbench's loop of single-row INSERTs on `url` at `connections` clients for
// kAnchorSeconds: its committed transactions per second.
double InsertLoop(const std::string& url, const std::filesystem::path& script, int connections) {
    const std::filesystem::path pgbench = PostgresInstance::ProgramFolder() / "pgbench";
    // The URL, with its password, goes through the environment rather than
    // the command line.
    ::setenv("PGDATABASE", url.c_str(), 1);
    const std::string command = pgbench.string() + " -n -c " + std::to_string(connections) +
                                " -j 4 -T " + std::to_string(kAnchorSeconds) + " -f " +
                                script.string() + " 2>&1";
    FILE* output = ::popen(command.c_str(), "r");
    if (output == nullptr) {
        throw std::runtime_error("pgbench could not be started");
    }
    std::string text;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, output) != nullptr) {
        text += buffer;
    }
    const int status = ::pclose(output);
    const std::size_t tps = text.find("tps = ");
    if (status != 0 || tps == std::string::npos) {
        throw std::runtime_error("pgbench failed: " + text);
    }
    return std::strtod(text.c_str() + tps + 6, nullptr);
}

void Scaling() {
    const int threads = InstanceThreads();
    const std::int64_t lines =
        static_cast<std::int64_t>(std::size(kLevels)) * kRounds * 3 * kPicksPerConnection + 10;
    // The single server on its own SQLite file.
    TempFolder sqliteFolder;
    auto sqlite = ClusterDatabase::Start(ClusterDatabase::Engine::Sqlite, sqliteFolder.path());
    FillScaled(*sqlite, sqliteFolder.path());
    sqlite->Execute(BenchRows(lines));
    ChildServer single({"--db", sqlite->Url(), "--listen", "127.0.0.1:0", "--threads",
                        std::to_string(threads), "--max-connections-per-client", "512"},
                       sqliteFolder.path() / "single.log");
    TakeLists(single.port());

    // Three instances on one PostgreSQL, and balancers in front of the
    // first one, the first two and all three.
    TempFolder folder;
    auto shared = ClusterDatabase::Start(ClusterDatabase::Engine::Postgres, folder.path());
    FillScaled(*shared, folder.path());
    shared->Execute(BenchRows(lines));
    HarvoCluster cluster(
        shared->Url(), 3, folder.path(),
        {"--threads", std::to_string(threads), "--max-connections-per-client", "512"});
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
    std::printf("warehouse: the demo and %lld copies of its plant (%lld stock lines, %lld pick "
                "lines)\n",
                static_cast<long long>(kCopies),
                static_cast<long long>(shared->Scalar("SELECT count(*) FROM stock_lines")),
                static_cast<long long>(shared->Scalar("SELECT count(*) FROM pick_lines")));
    std::printf("PostgreSQL: ANALYZE of every table before the rounds (%lld of %lld tables "
                "without statistics before, %lld after); SQLite as harvo-server leaves it, "
                "unanalyzed\n",
                static_cast<long long>(before), static_cast<long long>(tables),
                static_cast<long long>(after));
    // The anchor's own table, beside the warehouse's.
    shared->Execute(
        "CREATE TABLE anchor_rows (id BIGINT GENERATED BY DEFAULT AS IDENTITY "
        "PRIMARY KEY, device BIGINT NOT NULL, at TIMESTAMPTZ NOT NULL DEFAULT now()); ALTER TABLE "
        "anchor_rows OWNER TO harvo");
    const std::filesystem::path script = folder.path() / "insert.sql";
    std::ofstream(script) << "INSERT INTO anchor_rows (device) VALUES (:client_id);\n";
    const std::filesystem::path postgresLog = folder.path() / "postgres.log";

    std::vector<Target> targets{{"SQLite, 1 server", single.port()},
                                {"PostgreSQL, 1 instance", one.port()},
                                {"PostgreSQL, 2 instances", two.port()},
                                {"PostgreSQL, 3 instances", three.port()}};
    std::vector<double> anchor[std::size(kLevels)];
    // The SQLite file and the PostgreSQL lists are picked separately.
    std::vector<std::int64_t> sqliteLines(kConnections, 1);
    std::vector<std::int64_t> sharedLines(kConnections, 1);
    std::int64_t sharedPicks = 0;
    Conflicts total;
    std::printf("keep-alive connections, one device and pick list each; %d service threads "
                "per instance; per round and target %d settings reads and %d committed one-piece "
                "picks per connection; %d rounds in turn; medians\n",
                threads, kSettingsPerConnection, kPicksPerConnection, kRounds);
    for (int round = 0; round < kRounds; ++round) {
        for (std::size_t level = 0; level < std::size(kLevels); ++level) {
            const int connections = kLevels[level];
            // In turn, so a drift of the machine falls on all alike.
            for (std::size_t t = 0; t < targets.size(); ++t) {
                Target& target = targets[t];
                const Load settings = target.Settings(connections);
                const Conflicts start = ReportedConflicts(postgresLog);
                const Load picks = target.Picks(connections, t == 0 ? sqliteLines : sharedLines);
                const Conflicts end = ReportedConflicts(postgresLog);
                const double seconds = kPicksPerConnection * connections / picks.perSecond;
                const std::int64_t serialization = end.serialization - start.serialization;
                const std::int64_t deadlocks = end.deadlocks - start.deadlocks;
                std::printf("round %d, %d connections, %s: settings %.0f/s p50 %.2f p99 %.2f ms "
                            "(%lld failed); picks %.0f/s p50 %.2f p99 %.2f ms (%lld failed)",
                            round + 1, connections, target.name().c_str(), settings.perSecond,
                            settings.p50Ms, settings.p99Ms, static_cast<long long>(settings.failed),
                            picks.perSecond, picks.p50Ms, picks.p99Ms,
                            static_cast<long long>(picks.failed));
                if (t > 0) {
                    std::printf("; serialization failures %lld (%.1f/s), deadlocks %lld, retries "
                                "%.1f/s",
                                static_cast<long long>(serialization), serialization / seconds,
                                static_cast<long long>(deadlocks),
                                (serialization + deadlocks) / seconds);
                    sharedPicks += kPicksPerConnection * connections;
                    total.serialization += serialization;
                    total.deadlocks += deadlocks;
                }
                std::printf("\n");
                if (settings.failed + picks.failed > 0) {
                    throw std::runtime_error("requests failed on " + target.name());
                }
                target.settings[level].push_back(settings.perSecond);
                target.picks[level].push_back(picks.perSecond);
                target.picksP99[level].push_back(picks.p99Ms);
            }
            anchor[level].push_back(InsertLoop(shared->Url(), script, connections));
            std::printf("round %d, %d connections, pgbench single-row INSERT loop: %.0f/s\n",
                        round + 1, connections, anchor[level].back());
        }
    }
    using harvo::bench::Median;
    for (std::size_t level = 0; level < std::size(kLevels); ++level) {
        for (const Target& target : targets) {
            std::printf("%d connections, %-26s settings %8.0f/s   committed picks %8.0f/s "
                        "p99 %.1f ms\n",
                        kLevels[level], target.name().c_str(), Median(target.settings[level]),
                        Median(target.picks[level]), Median(target.picksP99[level]));
        }
        std::printf("%d connections, pgbench single-row INSERT loop %.0f/s\n", kLevels[level],
                    Median(anchor[level]));
    }
    std::printf("PostgreSQL over all pick rounds: %lld committed picks, %lld serialization "
                "failures, %lld deadlocks\n",
                static_cast<long long>(sharedPicks), static_cast<long long>(total.serialization),
                static_cast<long long>(total.deadlocks));
    for (std::size_t level = 0; level < std::size(kLevels); ++level) {
        const std::string at = ", " + std::to_string(kLevels[level]) + " connections";
        const double settings1 = Median(targets[1].settings[level]);
        const double picks1 = Median(targets[1].picks[level]);
        harvo::bench::PrintPair("settings, 2 vs 1 instance" + at,
                                Median(targets[2].settings[level]), settings1, "/s", 0);
        harvo::bench::PrintPairAtLeast("settings, 3 vs 1 instance" + at,
                                       Median(targets[3].settings[level]), settings1, "/s", 2.5);
        harvo::bench::PrintPair("committed picks, 2 vs 1 instance" + at,
                                Median(targets[2].picks[level]), picks1, "/s", 0);
        harvo::bench::PrintPairAtLeast("committed picks, 3 vs 1 instance" + at,
                                       Median(targets[3].picks[level]), picks1, "/s", 2.5);
        const std::string anchored =
            "committed picks on 3 instances vs pgbench's single-row INSERT loop" + at;
        if (kLevels[level] == 64) {
            harvo::bench::PrintPairAtLeast(anchored, Median(targets[3].picks[level]),
                                           Median(anchor[level]), "/s", 0.10);
        } else {
            harvo::bench::PrintPair(anchored, Median(targets[3].picks[level]),
                                    Median(anchor[level]), "/s", 0);
        }
        harvo::bench::PrintPair("committed picks, 3 instances vs the single SQLite server" + at,
                                Median(targets[3].picks[level]), Median(targets[0].picks[level]),
                                "/s", 0);
    }
    harvo::bench::PrintFigure("p99 of committed picks, 3 instances, 64 connections",
                              Median(targets[3].picksP99[std::size(kLevels) - 1]), "ms", 50);
    harvo::bench::PrintFigure(
        "serialization failures per committed pick on PostgreSQL",
        sharedPicks > 0 ? 100.0 * static_cast<double>(total.serialization) / sharedPicks : 0, "%",
        1);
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
