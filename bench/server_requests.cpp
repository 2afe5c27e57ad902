// Requests per second and median and 99th-percentile latency of harvo-server
// on loopback, for a read (HARVOSTOCKEDITEMS) and a write that commits
// (HARVOPICKLINEANDQUANTITY confirming a line), with 1, 8 and 64 concurrent
// keep-alive connections. Each connection is one libcurl handle on its own
// thread, speaking HTTP/1.0 as the handheld does.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "server/engines/sqlite/sqlite_store.h"
#include "server/exchange/demo_warehouse.h"
#include "server/http/harvo_server.h"
#include "wire/xml_escape.h"

namespace {

using namespace harvo::server;

// Upper limit for the Arg values registered below. The warehouse makes a device, a pick list and a
// nextLine entry for this many connections, so a larger Arg would index nextLine past its end.
constexpr int kMaxConnections = 64;
constexpr int kLinesPerDevice = 10000;
// Connection c acts as device 7000 + c, whose pick list carries the same id and whose code is B
// followed by it: connection 3 is device 7003, list 7003, code B7003.
constexpr std::int64_t kFirstDevice = 7000;

// The empty xmlns takes the element out of the default namespace its parent declares. The value
// goes in unescaped, so callers pass text free of markup characters.
std::string Element(const std::string& name, const std::string& value) {
    return "<" + name + " xmlns=\"\">" + value + "</" + name + ">";
}

std::string Header(const std::string& function, const std::string& device) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><ZEVServiceHeader  "
           "xmlns=\"http://harvo.org/webservice/generated/xmlbindings/ZEVServiceHeader\">" +
           Element("function", function) + Element("customer", "DEMO") +
           Element("webuser", device) + "</ZEVServiceHeader>";
}

// Both arguments are whole XML documents, but they travel as text inside String_1 and String_2.
// Without the escaping, their tags and XML declarations would be parsed as part of the envelope
// and break it.
std::string Envelope(const std::string& header, const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?><soap:Envelope "
           "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><ns0:"
           "processRequest xmlns:ns0=\"urn:ZEV\"><String_1>" +
           harvo::EscapeXmlText(header) + "</String_1><String_2>" + harvo::EscapeXmlText(body) +
           "</String_2></ns0:processRequest></soap:Body></soap:Envelope>";
}

std::string Document(const std::string& root, const std::string& children) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><" + root +
           "  xmlns=\"http://harvo.org/webservice/generated/xmlbindings/Harvo/" + root + "\">" +
           children + "</" + root + ">";
}

// A demo warehouse plus one device per connection, each with a long pick list
// in progress, so every confirmation in the run is a real change of stock.
class BenchWarehouse {
public:
    BenchWarehouse() {
        m_folder = std::filesystem::temp_directory_path() /
                   ("harvo-bench-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(m_folder);
        m_store = std::make_unique<SqliteStore>((m_folder / "w.db").string());
        auto db = m_store->Acquire();
        DemoWarehouse::Fill(*db);
        // One transaction spans the seeding that follows. Outside it SQLite would commit each of
        // the 73,000 pick line inserts (10,000 for the first device, 1,000 for each of the other
        // 63) by itself.
        SqliteTransaction transaction(*db, TransactionKind::Write);
        db->Execute("UPDATE stock_lines SET quantity = quantity + 100000000 WHERE id = 6;"
                    "INSERT INTO ledger (operation, kind, stock_line_id, delta) VALUES ('BENCH', "
                    "'initial', 6, 100000000);");
        for (int c = 0; c < kMaxConnections; ++c) {
            const std::int64_t device = kFirstDevice + c;
            db->Prepare("INSERT INTO devices (id, plant_id, code) VALUES (?1, 1, ?2)")
                .Bind(1, device)
                .Bind(2, "B" + std::to_string(device))
                .Run();
            db->Prepare("INSERT INTO pick_lists (id, number, stockroom_id, area_id, device_id, "
                        "status) VALUES (?1, ?1, 1, 1, ?1, 20)")
                .Bind(1, device)
                .Run();
            // Connection 0 takes part in the runs with 1, 8 and 64 connections and uses 3 * (2020
            // + 270 + 51) = 7023 of its 10,000 lines. The others sit out the first run and use at
            // most 3 * (270 + 51) = 963 of 1,000. Raising the iterations or the request counts
            // means raising this too.
            const int lines = c == 0 ? kLinesPerDevice : kLinesPerDevice / 10;
            for (int line = 1; line <= lines; ++line) {
                db->Prepare("INSERT INTO pick_lines (pick_list_id, sequence, location_id, "
                            "product_id, size_id, grade_id, quantity_to_pick) VALUES (?1, ?2, 4, "
                            "4, 6, 1, 1)")
                    .Bind(1, device)
                    .Bind(2, std::int64_t{line})
                    .Run();
            }
        }
        transaction.Commit();
        ServerOptions options;
        options.databasePath = (m_folder / "w.db").string();
        options.listenPort = 0;
        options.threads = 8;
        options.namespaceBase = "http://harvo.org";
        m_server = std::make_unique<HarvoServer>(options, *m_store, m_log);
        m_thread = std::thread([this] { m_server->Run(StopSignals::Ignore); });
        m_url = "http://127.0.0.1:" + std::to_string(m_server->port()) +
                "/zevgenericwebservice/ZEVGenericWebService?WSDL";
    }

    // Stop has to come before the join, since the thread stays in Run until then. The server goes
    // before the store it was built on, and the folder last, once the store that opened the
    // database in it is gone.
    ~BenchWarehouse() {
        m_server->Stop();
        m_thread.join();
        m_server.reset();
        m_store.reset();
        std::filesystem::remove_all(m_folder);
    }

    const std::string& url() const { return m_url; }
    // The next line each device confirms.
    std::vector<int> nextLine = std::vector<int>(kMaxConnections, 1);

private:
    std::filesystem::path m_folder;
    std::unique_ptr<SqliteStore> m_store;
    std::ostringstream m_log;
    std::unique_ptr<HarvoServer> m_server;
    std::thread m_thread;
    std::string m_url;
};

// Built on the first call, which RunLoad makes before its timed loop, so the seeding stays out of
// the figures. The runs share it, and nextLine goes on from one run to the next instead of
// returning to confirmed lines.
BenchWarehouse& Warehouse() {
    static BenchWarehouse warehouse;
    return warehouse;
}

std::size_t Discard(char*, std::size_t size, std::size_t count, void*) {
    return size * count;
}

// The handle lives as long as the object, so successive posts can reuse its open connection.
// libcurl forbids using one handle from two threads at once, so each load thread builds its own.
struct Connection {
    CURL* curl = curl_easy_init();
    curl_slist* headers = nullptr;

    explicit Connection(const std::string& url) {
        headers = curl_slist_append(headers, "Content-Type: text/xml; charset=ISO-8859-1");
        headers = curl_slist_append(headers, "SOAPAction: \"processRequest\"");
        // HTTP/1.0 closes the connection after a response unless keep-alive is asked for.
        headers = curl_slist_append(headers, "Connection: keep-alive");
        headers = curl_slist_append(headers, "Accept: text/xml");
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
        // libcurl keeps only a pointer to the header list, so the list has to last until the final
        // transfer is over.
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Discard);
        // Keeps libcurl from using signals for timeouts, which is needed when several threads run
        // transfers.
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    }
    ~Connection() {
        curl_slist_free_all(headers);
        curl_easy_cleanup(curl);
    }
    bool Post(const std::string& body) {
        // libcurl does not copy the body given here; it stays valid because the caller's string
        // outlives the blocking perform call.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
        long status = 0;
        const bool sent = curl_easy_perform(curl) == CURLE_OK;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        return sent && status == 200;
    }
};

enum class Operation { StockedItems, PickLine };

// Runs `perConnection` requests on each of `connections` connections at once
// and reports throughput and latency percentiles.
void RunLoad(benchmark::State& state, Operation operation) {
    BenchWarehouse& warehouse = Warehouse();
    const int connections = static_cast<int>(state.range(0));
    // Each connection sends fewer requests as connections grow, which keeps the totals comparable:
    // confirmations come to 2020, 8 * 270 = 2160 and 64 * 51 = 3264 per iteration.
    const int perConnection =
        operation == Operation::PickLine ? 2000 / connections + 20 : 4000 / connections + 50;
    std::vector<double> latencies;
    std::int64_t failures = 0;
    double seconds = 0;
    for (auto _ : state) {
        // Each thread writes only to its own slot, and the slots are read after the joins, so no
        // lock is needed.
        std::vector<std::vector<double>> measured(connections);
        std::vector<std::int64_t> failed(connections, 0);
        std::vector<std::thread> threads;
        const auto started = std::chrono::steady_clock::now();
        for (int c = 0; c < connections; ++c) {
            threads.emplace_back([&, c] {
                Connection connection(warehouse.url());
                const std::int64_t device = kFirstDevice + c;
                const std::string header =
                    Header(operation == Operation::PickLine ? "HARVOPICKLINEANDQUANTITY"
                                                            : "HARVOSTOCKEDITEMS",
                           "B" + std::to_string(device));
                for (int i = 0; i < perConnection; ++i) {
                    std::string body;
                    if (operation == Operation::PickLine) {
                        const int line = warehouse.nextLine[c]++;
                        body = Document("HarvoPickLineAndQuantityRequest",
                                        Element("MobileDevice_ID", std::to_string(device)) +
                                            Element("PickList_ID", std::to_string(device)) +
                                            "\n<PickedLine xmlns=\"\"  PickingSequence_ID=\"" +
                                            std::to_string(line) +
                                            "\" StockroomLocation_ID=\"4\" QtyPicked=\"1\"/>");
                    } else {
                        body = Document("HarvoStockedItemsRequest",
                                        Element("MobileDevice_ID", std::to_string(device)) + "\n" +
                                            Element("StockroomLocation_ID", "1") + "\n");
                    }
                    const std::string envelope = Envelope(header, body);
                    // Started after the envelope is built, so the latency covers the post alone.
                    // Failed requests are timed as well.
                    const auto begin = std::chrono::steady_clock::now();
                    if (!connection.Post(envelope)) {
                        ++failed[c];
                    }
                    measured[c].push_back(std::chrono::duration<double, std::milli>(
                                              std::chrono::steady_clock::now() - begin)
                                              .count());
                }
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        // The reported time is the wall time of the whole batch, including thread start and
        // connection setup.
        state.SetIterationTime(elapsed);
        seconds += elapsed;
        for (int c = 0; c < connections; ++c) {
            latencies.insert(latencies.end(), measured[c].begin(), measured[c].end());
            failures += failed[c];
        }
    }
    std::sort(latencies.begin(), latencies.end());
    // Picks a sample from the sorted list by rank, without interpolating. With 6480 samples (8
    // connections confirming) p99 takes index 6415, and the cap keeps p = 1 inside the list.
    auto percentile = [&](double p) {
        return latencies.empty()
                   ? 0.0
                   : latencies[std::min(latencies.size() - 1,
                                        static_cast<std::size_t>(p * latencies.size()))];
    };
    state.counters["requests_per_s"] = static_cast<double>(latencies.size()) / seconds;
    state.counters["p50_ms"] = percentile(0.50);
    state.counters["p99_ms"] = percentile(0.99);
    state.counters["failed"] = static_cast<double>(failures);
}

void BM_StockedItems(benchmark::State& state) {
    RunLoad(state, Operation::StockedItems);
}
void BM_PickLineConfirmation(benchmark::State& state) {
    RunLoad(state, Operation::PickLine);
}

BENCHMARK(BM_StockedItems)
    ->Arg(1)
    ->Arg(8)
    ->Arg(64)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
// The fixed three iterations keep the library from choosing a count of its own, which could run
// past the seeded pick lines.
BENCHMARK(BM_PickLineConfirmation)
    ->Arg(1)
    ->Arg(8)
    ->Arg(64)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Runs before any load thread exists, because global initialisation is not guaranteed to be
    // thread-safe.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    curl_global_cleanup();
    return 0;
}
