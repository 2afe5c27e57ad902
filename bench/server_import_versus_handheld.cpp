// A large import beside a handheld that keeps writing: harvo-server serves the
// demo warehouse while `harvo-server import locations` (another process on
// the same file) loads HARVO_BENCH_IMPORT_ROWS location rows (default
// 1,650,000, some 65 MB of CSV), and one device moves a piece every 200 ms
// meanwhile. Prints how long the import took and how long its moves waited,
// with how many were answered Error. Loopback only.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "child_server.h"
#include "client_answer.h"
#include "client_requests.h"
#include "http_client.h"
#include "server/engines/sqlite/sqlite_connection.h"
#include "support/pair_report.h"
#include "test_server.h"

namespace {

using namespace harvo::server;
using namespace harvo::server::testing;
using Clock = std::chrono::steady_clock;

// The moves take one piece each off the 100 gloves at A-01-04.
constexpr int kMaxMoves = 90;
constexpr std::chrono::milliseconds kBetweenMoves{200};

long Rows() {
    const char* value = std::getenv("HARVO_BENCH_IMPORT_ROWS");
    return value != nullptr && std::atol(value) > 0 ? std::atol(value) : 1'650'000;
}

double Seconds(Clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

} // namespace

int main() {
    TempFolder folder;
    const std::string database = (folder.path() / "warehouse.db").string();
    const std::string csv = (folder.path() / "locations.csv").string();
    const long rows = Rows();
    {
        std::ofstream out(csv, std::ios::binary);
        out << "plant,scan_code,stockroom,area,row,place,sequence\r\n";
        for (long i = 0; i < rows; ++i) {
            out << "DEMO,L" << i << ",MAIN,A,R" << i / 1000 << ",P" << i % 1000 << ',' << i
                << "\r\n";
        }
    }
    ChildServer server({"--db", database, "--demo", "--listen", "127.0.0.1:0"},
                       folder.path() / "server.log");
    SqliteConnection reader(database);
    auto scalar = [&reader](const char* sql) {
        auto query = reader.Prepare(sql);
        return query.Step() ? query.Int(0) : -1;
    };
    const std::int64_t source = scalar("SELECT id FROM locations WHERE scan_code = 'A-01-04'");
    const std::int64_t target = scalar("SELECT id FROM locations WHERE scan_code = 'A-01-05'");
    const std::int64_t line = scalar("SELECT sl.id FROM stock_lines sl JOIN locations l ON l.id = "
                                     "sl.location_id WHERE l.scan_code = 'A-01-04'");
    const std::string move = MoveBody(5087, source, line, 1, {}, target);
    HttpClient client(server.port());

    std::atomic<bool> imported{false};
    const Clock::time_point start = Clock::now();
    std::thread import([&] {
        const std::string command = "'" + ChildServer::Executable().string() + "' --db '" +
                                    database + "' import locations '" + csv + "' > /dev/null";
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "the import failed\n");
        }
        imported = true;
    });
    std::vector<double> waits;
    int errors = 0;
    while (!imported && static_cast<int>(waits.size()) < kMaxMoves) {
        const Clock::time_point sent = Clock::now();
        const ClientAnswer answer = client.Call("HARVOMOVESTOCK", move);
        waits.push_back(Seconds(Clock::now() - sent) * 1000);
        errors += answer.ok() ? 0 : 1;
        std::this_thread::sleep_until(sent + kBetweenMoves);
    }
    import.join();
    const double took = Seconds(Clock::now() - start);

    std::printf("import of %ld location rows beside one handheld moving every %lld ms\n", rows,
                static_cast<long long>(kBetweenMoves.count()));
    std::printf("%-58s %9.3f s\n", "import, whole", took);
    std::printf("%-58s %9zu\n", "moves sent during the import", waits.size());
    std::printf("%-58s %9d\n", "moves answered Error", errors);
    if (!waits.empty()) {
        harvo::bench::PrintFigure("move's answer during the import, median",
                                  harvo::bench::Median(waits), "ms", 1000);
        harvo::bench::PrintFigure("move's answer during the import, worst",
                                  *std::max_element(waits.begin(), waits.end()), "ms", 1000);
    }
    // The server's own log lines of the moves that waited, with their codes.
    server.Signal(SIGTERM);
    std::ifstream log(folder.path() / "server.log");
    std::string entry;
    while (std::getline(log, entry)) {
        const std::size_t ms = entry.rfind(" ms=");
        if (entry.find("function=HARVOMOVESTOCK") != std::string::npos && ms != std::string::npos &&
            std::atol(entry.c_str() + ms + 4) >= 1000) {
            std::printf("  %s\n", entry.c_str());
        }
    }
    return 0;
}
