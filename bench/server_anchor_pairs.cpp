// harvo-server beside its anchors, in one run on this machine, all driven by
// the same libcurl client (one keep-alive HTTP/1.0 connection per thread, as
// the handheld speaks):
// - the settings read against a no-op gSOAP server of processRequest and an
//   nginx static answer of the same size, at 1, 16 and 256 connections;
// - committed pick confirmations against a raw SQLite loop of single-row
//   commits (WAL, synchronous=FULL) in the same folder, with the WAL's peak;
// - the settings read and the confirmation on warehouses of 1x, 100x and
//   10,000x the demo (HARVO_BENCH_MAX_SCALE lowers the largest).
// Every run is bounded in requests and targets loopback only.
#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "server/engines/sqlite/sqlite_store.h"
#include "server/exchange/demo_warehouse.h"
#include "server/exchange/scaled_warehouse.h"
#include "server/http/harvo_server.h"
#include "support/bench_paths.h"
#include "support/child_process.h"
#include "support/gsoap_anchor.h"
#include "support/pair_report.h"
#include "wire/xml_escape.h"

namespace {

using namespace harvo::server;
using namespace harvo::bench;
using Clock = std::chrono::steady_clock;

// Far above every id the scaled copies use.
constexpr std::int64_t kFirstDevice = 900000000;

std::string Element(const std::string& name, const std::string& value) {
    return "<" + name + " xmlns=\"\">" + value + "</" + name + ">";
}

std::string Envelope(const std::string& function, const std::string& device,
                     const std::string& root, const std::string& children) {
    const std::string header =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><ZEVServiceHeader  "
        "xmlns=\"http://harvo.org/webservice/generated/xmlbindings/ZEVServiceHeader\">" +
        Element("function", function) + Element("customer", "DEMO") + Element("webuser", device) +
        "</ZEVServiceHeader>";
    const std::string body = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><" +
                             root +
                             "  xmlns=\"http://harvo.org/webservice/generated/xmlbindings/Harvo/" +
                             root + "\">" + children + "</" + root + ">";
    return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?><soap:Envelope "
           "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><ns0:"
           "processRequest xmlns:ns0=\"urn:ZEV\"><String_1>" +
           harvo::EscapeXmlText(header) + "</String_1><String_2>" + harvo::EscapeXmlText(body) +
           "</String_2></ns0:processRequest></soap:Body></soap:Envelope>";
}

std::string DeviceCode(int c) {
    return "B" + std::to_string(kFirstDevice + c);
}

std::string SettingsEnvelope(int c) {
    return Envelope("HARVOSETTINGS", DeviceCode(c), "HarvoSettingsRequest",
                    Element("PlantCode", "DEMO") + Element("PDACode", DeviceCode(c)));
}

std::string PickEnvelope(int c, int line) {
    const std::string id = std::to_string(kFirstDevice + c);
    return Envelope("HARVOPICKLINEANDQUANTITY", DeviceCode(c), "HarvoPickLineAndQuantityRequest",
                    Element("MobileDevice_ID", id) + Element("PickList_ID", id) +
                        "\n<PickedLine xmlns=\"\"  PickingSequence_ID=\"" + std::to_string(line) +
                        "\" StockroomLocation_ID=\"4\" QtyPicked=\"1\"/>");
}

std::size_t Collect(char* data, std::size_t size, std::size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

// One keep-alive connection, or with `close` a new connection for every
// request ("Connection: close"); an empty body sends a GET.
class Connection {
public:
    explicit Connection(const std::string& url, bool close = false) {
        m_headers = curl_slist_append(m_headers, "Content-Type: text/xml; charset=ISO-8859-1");
        m_headers = curl_slist_append(m_headers, "SOAPAction: \"processRequest\"");
        m_headers =
            curl_slist_append(m_headers, close ? "Connection: close" : "Connection: keep-alive");
        if (close) {
            curl_easy_setopt(m_curl, CURLOPT_FORBID_REUSE, 1L);
            curl_easy_setopt(m_curl, CURLOPT_FRESH_CONNECT, 1L);
        }
        curl_easy_setopt(m_curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(m_curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
        curl_easy_setopt(m_curl, CURLOPT_HTTPHEADER, m_headers);
        curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, Collect);
        curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, &answer);
        curl_easy_setopt(m_curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(m_curl, CURLOPT_TIMEOUT, 30L);
    }
    ~Connection() {
        curl_slist_free_all(m_headers);
        curl_easy_cleanup(m_curl);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool Send(const std::string& body) {
        answer.clear();
        if (body.empty()) {
            curl_easy_setopt(m_curl, CURLOPT_HTTPGET, 1L);
        } else {
            curl_easy_setopt(m_curl, CURLOPT_POSTFIELDS, body.c_str());
            curl_easy_setopt(m_curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
        }
        long status = 0;
        const bool sent = curl_easy_perform(m_curl) == CURLE_OK;
        curl_easy_getinfo(m_curl, CURLINFO_RESPONSE_CODE, &status);
        return sent && status == 200;
    }

    std::string answer;

private:
    CURL* m_curl = curl_easy_init();
    curl_slist* m_headers = nullptr;
};

struct LoadResult {
    double perSecond = 0;
    double p50Ms = 0;
    double p99Ms = 0;
    // Without the first request of each connection, which also waits for
    // the connection to be set up.
    double p99WarmMs = 0;
    std::int64_t failed = 0;
};

// `connections` threads each send `perConnection` requests, the i-th body of
// connection c being body(c, i); with `close` each on a new connection.
LoadResult RunLoad(const std::string& url, int connections, int perConnection,
                   const std::function<std::string(int, int)>& body, bool close = false) {
    std::vector<std::vector<double>> measured(connections);
    std::vector<std::int64_t> failed(connections, 0);
    std::vector<std::thread> threads;
    const auto started = Clock::now();
    for (int c = 0; c < connections; ++c) {
        threads.emplace_back([&, c] {
            Connection connection(url, close);
            measured[c].reserve(perConnection);
            for (int i = 0; i < perConnection; ++i) {
                const std::string request = body(c, i);
                const auto begin = Clock::now();
                if (!connection.Send(request)) {
                    ++failed[c];
                }
                measured[c].push_back(
                    std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
    std::vector<double> all;
    std::vector<double> warm;
    LoadResult result;
    for (int c = 0; c < connections; ++c) {
        all.insert(all.end(), measured[c].begin(), measured[c].end());
        if (!measured[c].empty()) {
            warm.insert(warm.end(), measured[c].begin() + 1, measured[c].end());
        }
        result.failed += failed[c];
    }
    result.perSecond = static_cast<double>(all.size()) / elapsed;
    result.p50Ms = Percentile(all, 50);
    result.p99Ms = Percentile(all, 99);
    result.p99WarmMs = warm.empty() ? 0 : Percentile(warm, 99);
    return result;
}

// harvo-server in this process on a warehouse of `scale` times the demo, plus
// `devices` devices of plant DEMO, each with a pick list in progress of
// `lines` one-piece lines, and stock enough for all of them.
class ScaledBench {
public:
    ScaledBench(std::int64_t scale, int devices, int lines) : m_folder(FreshFolder("anchors")) {
        const std::string path = (m_folder / "w.db").string();
        m_store = std::make_unique<SqliteStore>(path);
        {
            SqliteConnection db(path);
            DemoWarehouse::Fill(db);
            ScaledWarehouse::AddCopies(db, scale - 1);
            SqliteTransaction transaction(db, TransactionKind::Write);
            db.Execute("UPDATE stock_lines SET quantity = quantity + 100000000 WHERE id = 6;"
                       "INSERT INTO ledger (operation, kind, stock_line_id, delta) VALUES "
                       "('BENCH', 'initial', 6, 100000000);");
            for (int c = 0; c < devices; ++c) {
                const std::int64_t device = kFirstDevice + c;
                db.Prepare("INSERT INTO devices (id, plant_id, code) VALUES (?1, 1, ?2)")
                    .Bind(1, device)
                    .Bind(2, DeviceCode(c))
                    .Run();
                db.Prepare("INSERT INTO pick_lists (id, number, stockroom_id, area_id, "
                           "device_id, status) VALUES (?1, ?1, 1, 1, ?1, 20)")
                    .Bind(1, device)
                    .Run();
                db.Prepare("WITH RECURSIVE n(s) AS (SELECT 1 UNION ALL SELECT s + 1 FROM n "
                           "WHERE s < ?2) INSERT INTO pick_lines (pick_list_id, sequence, "
                           "location_id, product_id, size_id, grade_id, quantity_to_pick) "
                           "SELECT ?1, s, 4, 4, 6, 1, 1 FROM n")
                    .Bind(1, device)
                    .Bind(2, std::int64_t{lines})
                    .Run();
            }
            transaction.Commit();
        }
        ServerOptions options;
        options.databasePath = path;
        options.listenPort = 0;
        options.namespaceBase = "http://harvo.org";
        // Every connection of the load comes from one loopback address.
        options.maxConnectionsPerClient = options.maxConnections;
        m_server = std::make_unique<HarvoServer>(options, *m_store, m_log);
        m_thread = std::thread([this] { m_server->Run(StopSignals::Ignore); });
        m_url = "http://127.0.0.1:" + std::to_string(m_server->port()) +
                "/zevgenericwebservice/ZEVGenericWebService";
        nextLine.assign(devices, 1);
    }
    ~ScaledBench() {
        m_server->Stop();
        m_thread.join();
        m_server.reset();
        m_store.reset();
        std::filesystem::remove_all(m_folder);
    }
    ScaledBench(const ScaledBench&) = delete;
    ScaledBench& operator=(const ScaledBench&) = delete;

    const std::string& url() const { return m_url; }
    const std::filesystem::path& folder() const { return m_folder; }
    std::uintmax_t WalBytes() const {
        std::error_code error;
        const auto size = std::filesystem::file_size(m_folder / "w.db-wal", error);
        return error ? 0 : size;
    }

    LoadResult Settings(int connections, int perConnection, bool close = false) {
        return RunLoad(
            m_url, connections, perConnection, [](int c, int) { return SettingsEnvelope(c); },
            close);
    }
    // Confirms the next lines of the first `connections` devices, sampling
    // the WAL's size all the while.
    LoadResult Picks(int connections, int perConnection) {
        std::atomic<bool> done{false};
        std::thread sampler([&] {
            while (!done) {
                walPeak = std::max(walPeak, WalBytes());
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        const LoadResult result = RunLoad(m_url, connections, perConnection, [this](int c, int) {
            return PickEnvelope(c, nextLine[c]++);
        });
        done = true;
        sampler.join();
        walPeak = std::max(walPeak, WalBytes());
        return result;
    }

    std::vector<int> nextLine;
    std::uintmax_t walPeak = 0;

private:
    std::filesystem::path m_folder;
    std::unique_ptr<SqliteStore> m_store;
    std::ostringstream m_log;
    std::unique_ptr<HarvoServer> m_server;
    std::thread m_thread;
    std::string m_url;
};

// Single-row commits per second of a plain SQLite connection in `folder`.
double RawCommitsPerSecond(const std::filesystem::path& folder, int commits) {
    const std::string path = (folder / "raw.db").string();
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
        throw std::runtime_error("cannot open " + path);
    }
    sqlite3_exec(db,
                 "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
                 "CREATE TABLE IF NOT EXISTS t (id INTEGER PRIMARY KEY, v INTEGER)",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO t (v) VALUES (?1)", -1, &insert, nullptr);
    const auto started = Clock::now();
    for (int i = 0; i < commits; ++i) {
        sqlite3_bind_int(insert, 1, i);
        if (sqlite3_step(insert) != SQLITE_DONE) {
            throw std::runtime_error(sqlite3_errmsg(db));
        }
        sqlite3_reset(insert);
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
    sqlite3_finalize(insert);
    sqlite3_close(db);
    return commits / elapsed;
}

std::uint16_t FreeLoopbackPort() {
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(probe);
    return ntohs(address.sin_port);
}

// nginx serving one file, as a child with its configuration, prefix and pid
// file in a folder of its own.
class NginxStatic {
public:
    explicit NginxStatic(const std::string& answer) : m_folder(FreshFolder("nginx")) {
        std::filesystem::create_directories(m_folder / "www");
        std::filesystem::create_directories(m_folder / "logs");
        std::ofstream(m_folder / "www" / "answer.xml", std::ios::binary) << answer;
        m_port = FreeLoopbackPort();
        const std::string f = m_folder.string();
        std::ofstream(m_folder / "nginx.conf")
            << "daemon off;\nmaster_process on;\nworker_processes 4;\npid " << f
            << "/nginx.pid;\nerror_log " << f << "/logs/error.log;\n"
            << "events { worker_connections 1024; }\n"
            << "http {\n access_log off;\n keepalive_requests 1000000;\n"
            << " client_body_temp_path " << f << "/body;\n proxy_temp_path " << f
            << "/proxy;\n fastcgi_temp_path " << f << "/fastcgi;\n uwsgi_temp_path " << f
            << "/uwsgi;\n scgi_temp_path " << f << "/scgi;\n"
            << " server {\n  listen 127.0.0.1:" << m_port << ";\n  root " << f
            << "/www;\n  default_type text/xml;\n }\n}\n";
        m_process = std::make_unique<ChildProcess>(
            std::vector<std::string>{"/usr/sbin/nginx", "-p", f, "-e", f + "/logs/error.log", "-c",
                                     f + "/nginx.conf"},
            std::vector<std::string>{});
        // Ready once it accepts; given up after 10 s.
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        for (;;) {
            const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(m_port);
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            const bool up =
                ::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
            ::close(probe);
            if (up) {
                break;
            }
            if (Clock::now() > deadline) {
                throw std::runtime_error("nginx did not start");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~NginxStatic() {
        m_process.reset();
        std::filesystem::remove_all(m_folder);
    }
    NginxStatic(const NginxStatic&) = delete;
    NginxStatic& operator=(const NginxStatic&) = delete;

    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/answer.xml"; }

private:
    std::filesystem::path m_folder;
    std::uint16_t m_port = 0;
    std::unique_ptr<ChildProcess> m_process;
};

std::int64_t MaxScale() {
    const char* value = std::getenv("HARVO_BENCH_MAX_SCALE");
    return value != nullptr && std::atoll(value) > 0 ? std::atoll(value) : 10000;
}

struct Level {
    int connections;
    int settingsPerConnection;
    int picksPerConnection;
};
constexpr Level kLevels[] = {{1, 3000, 1000}, {16, 400, 100}, {256, 40, 8}};

void AnchorPairs() {
    ScaledBench harvo(1, 256, 1200);
    Connection probe(harvo.url());
    if (!probe.Send(SettingsEnvelope(0)) || !probe.Send(PickEnvelope(0, harvo.nextLine[0]++))) {
        throw std::runtime_error("harvo-server refused the benchmark's requests: " + probe.answer);
    }
    probe.Send(SettingsEnvelope(0));
    const std::string settingsAnswer = probe.answer;
    std::printf("settings answer: %zu bytes\n", settingsAnswer.size());
    // The gSOAP envelope around its return value is about 300 bytes.
    GsoapServer gsoap(
        std::string(settingsAnswer.size() > 300 ? settingsAnswer.size() - 300 : 1, 'x'));
    NginxStatic nginx(settingsAnswer);
    const std::string soapBody = SettingsEnvelope(0);

    for (const Level& level : kLevels) {
        const int n = level.connections;
        const std::string at = " at " + std::to_string(n) + " connection" + (n > 1 ? "s" : "");
        // Interleaved, so a drift of the machine falls on all three alike.
        const LoadResult own = harvo.Settings(n, level.settingsPerConnection);
        const LoadResult anchor = RunLoad(gsoap.url(), n, level.settingsPerConnection,
                                          [&](int, int) -> const std::string& { return soapBody; });
        const LoadResult statics = RunLoad(nginx.url(), n, level.settingsPerConnection,
                                           [](int, int) { return std::string(); });
        std::printf("settings%s: harvo %.0f/s p50 %.3f p99 %.3f ms (after the first request "
                    "%.3f, %lld failed); gSOAP %.0f/s p50 %.3f p99 %.3f ms (after the first %.3f, "
                    "%lld failed); nginx %.0f/s p50 %.3f p99 %.3f ms (after the first %.3f)\n",
                    at.c_str(), own.perSecond, own.p50Ms, own.p99Ms, own.p99WarmMs,
                    static_cast<long long>(own.failed), anchor.perSecond, anchor.p50Ms,
                    anchor.p99Ms, anchor.p99WarmMs, static_cast<long long>(anchor.failed),
                    statics.perSecond, statics.p50Ms, statics.p99Ms, statics.p99WarmMs);
        PrintPairAtLeast("settings" + at + " vs gSOAP, req/s", own.perSecond, anchor.perSecond,
                         "/s", n == 1 ? 1.0 : 2.0);
        if (n == 1) {
            PrintPair("settings" + at + " vs nginx static, p50", own.p50Ms, statics.p50Ms, "ms",
                      1.5);
        } else {
            PrintFigure("settings" + at + ", p99", own.p99Ms, "ms", 10);
        }
    }
    {
        // A new connection for every request, as a client that does not keep
        // connections: accepting and closing are the cost.
        constexpr int kRequests = 3000;
        const LoadResult own = harvo.Settings(1, kRequests, true);
        const LoadResult anchor = RunLoad(
            gsoap.url(), 1, kRequests, [&](int, int) -> const std::string& { return soapBody; },
            true);
        std::printf("settings with Connection: close at 1 connection: harvo %.0f/s p50 %.3f p99 "
                    "%.3f ms (%lld failed); gSOAP %.0f/s p50 %.3f p99 %.3f ms (%lld failed)\n",
                    own.perSecond, own.p50Ms, own.p99Ms, static_cast<long long>(own.failed),
                    anchor.perSecond, anchor.p50Ms, anchor.p99Ms,
                    static_cast<long long>(anchor.failed));
        PrintPairAtLeast("settings with Connection: close at 1 connection vs gSOAP, req/s",
                         own.perSecond, anchor.perSecond, "/s", 1.0);
        PrintPair("settings with Connection: close at 1 connection vs gSOAP, p99", own.p99Ms,
                  anchor.p99Ms, "ms", 0);
    }
    for (const Level& level : kLevels) {
        const int n = level.connections;
        const std::string at = " at " + std::to_string(n) + " connection" + (n > 1 ? "s" : "");
        // The disk's flush rate drifts with the machine's load: the anchor is
        // the mean of a loop before and one after.
        const double before = RawCommitsPerSecond(harvo.folder(), 1000);
        const LoadResult own = harvo.Picks(n, level.picksPerConnection);
        const double raw = (before + RawCommitsPerSecond(harvo.folder(), 1000)) / 2;
        std::printf("picks%s: harvo %.0f/s p50 %.3f p99 %.3f ms (%lld failed); raw SQLite "
                    "%.0f commits/s\n",
                    at.c_str(), own.perSecond, own.p50Ms, own.p99Ms,
                    static_cast<long long>(own.failed), raw);
        if (n == 256) {
            PrintPair("committed picks" + at + " vs raw SQLite commits", own.perSecond, raw, "/s",
                      0);
        } else {
            PrintPairAtLeast("committed picks" + at + " vs raw SQLite commits", own.perSecond, raw,
                             "/s", n == 1 ? 0.5 : 1.0);
        }
    }
    PrintFigure("WAL peak under the picks", static_cast<double>(harvo.walPeak) / (1 << 20), "MiB",
                64);
}

void ScalePairs() {
    const std::int64_t largest = MaxScale();
    double settings1 = 0;
    double picks1 = 0;
    std::vector<std::int64_t> scales{1};
    for (const std::int64_t scale : {std::int64_t{100}, largest}) {
        if (scale > scales.back() && scale <= largest) {
            scales.push_back(scale);
        }
    }
    for (const std::int64_t scale : scales) {
        const auto built = Clock::now();
        ScaledBench harvo(scale, 16, 200);
        const double buildSeconds = std::chrono::duration<double>(Clock::now() - built).count();
        const LoadResult settings = harvo.Settings(16, 300);
        const LoadResult picks = harvo.Picks(16, 100);
        std::printf("warehouse %lldx the demo (built in %.1f s): settings %.0f/s, picks %.0f/s "
                    "(%lld failed), WAL peak %.1f MiB\n",
                    static_cast<long long>(scale), buildSeconds, settings.perSecond,
                    picks.perSecond, static_cast<long long>(settings.failed + picks.failed),
                    static_cast<double>(harvo.walPeak) / (1 << 20));
        if (scale == 1) {
            settings1 = settings.perSecond;
            picks1 = picks.perSecond;
            continue;
        }
        const std::string at = " at " + std::to_string(scale) + "x vs 1x, 16 connections";
        PrintPairAtLeast("settings" + at, settings.perSecond, settings1, "/s", 0.8);
        PrintPairAtLeast("committed picks" + at, picks.perSecond, picks1, "/s", 0.8);
    }
}

} // namespace

int main() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    try {
        AnchorPairs();
        ScalePairs();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_server_anchor_pairs: %s\n", error.what());
        curl_global_cleanup();
        return 1;
    }
    curl_global_cleanup();
    return 0;
}
