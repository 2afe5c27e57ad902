// harvo-server beside its anchors, in one run on this machine, all driven by
// the same libcurl client (HTTP/1.0, one connection per thread, as the
// handheld speaks), each pair doing the same work on both sides:
// - the settings read against a no-op gSOAP server of processRequest at 1, 16
//   and 256 connections, both sides with one request per connection (the
//   client asks to close, as gSOAP servers are deployed); at 1 connection also
//   both sides keep-alive, and harvo-server against an nginx static answer of
//   the same size;
// - committed pick confirmations against a plain C loop of single-row
//   commits (WAL, synchronous=FULL) in a process of its own, in the same
//   folder, with the WAL's peak;
// - the settings read and the confirmation on warehouses of 1x, 100x and
//   10,000x the demo (HARVO_BENCH_MAX_SCALE lowers the largest).
// Every run is bounded in requests and targets loopback only.
#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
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
#include "support/program_output.h"
#include "wire/xml_escape.h"

namespace {

using namespace harvo::server;
using namespace harvo::bench;
using Clock = std::chrono::steady_clock;

// Far above every id the scaled copies use.
constexpr std::int64_t kFirstDevice = 900000000;

// The empty xmlns takes each child out of the default namespace that the surrounding root
// declares. The value goes in as it stands, so callers pass plain text that needs no escaping.
std::string Element(const std::string& name, const std::string& value) {
    return "<" + name + " xmlns=\"\">" + value + "</" + name + ">";
}

// Builds a whole SOAP request around two XML documents, a service header and a body. The children
// are finished markup from Element or PickEnvelope; the two documents are escaped here once, and
// the device code becomes the header's webuser.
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
    // String_1 and String_2 are string parameters, so both documents must be escaped or the
    // server's parser would take them for elements of the envelope. All the text is ASCII, so the
    // outer ISO-8859-1 and the inner UTF-8 declarations describe the same bytes.
    return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?><soap:Envelope "
           "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><ns0:"
           "processRequest xmlns:ns0=\"urn:ZEV\"><String_1>" +
           harvo::EscapeXmlText(header) + "</String_1><String_2>" + harvo::EscapeXmlText(body) +
           "</String_2></ns0:processRequest></soap:Body></soap:Envelope>";
}

// Client 3 becomes "B900000003". The ScaledBench constructor stores this same string in the
// devices table, so the two sides must keep using this one function.
std::string DeviceCode(int c) {
    return "B" + std::to_string(kFirstDevice + c);
}

// The device code appears twice, as webuser in the header and as PDACode in the body, and both
// name the same row of devices.
std::string SettingsEnvelope(int c) {
    return Envelope("HARVOSETTINGS", DeviceCode(c), "HarvoSettingsRequest",
                    Element("PlantCode", "DEMO") + Element("PDACode", DeviceCode(c)));
}

// One id serves as device and as pick list, because ScaledBench gives each list the id of its
// device. The line is a sequence number counted from 1; location 4 and the quantity of one piece
// match the pick_lines rows inserted there.
std::string PickEnvelope(int c, int line) {
    const std::string id = std::to_string(kFirstDevice + c);
    return Envelope("HARVOPICKLINEANDQUANTITY", DeviceCode(c), "HarvoPickLineAndQuantityRequest",
                    Element("MobileDevice_ID", id) + Element("PickList_ID", id) +
                        "\n<PickedLine xmlns=\"\"  PickingSequence_ID=\"" + std::to_string(line) +
                        "\" StockroomLocation_ID=\"4\" QtyPicked=\"1\"/>");
}

// The write callback of libcurl, which may run several times for one answer, so it appends. It
// must return the number of bytes it was given; any other number makes libcurl abort the transfer.
std::size_t Collect(char* data, std::size_t size, std::size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

// How a load uses its connections.
enum class Reuse {
    // The client asks the server to close after every answer and never sends
    // a second request on a connection.
    OneRequestEach,
    // One connection for all the requests of a thread.
    KeepAlive,
};

const char* Describe(Reuse reuse) {
    return reuse == Reuse::KeepAlive ? "keep-alive" : "one request per connection";
}

// One client connection; an empty body sends a GET.
class Connection {
public:
    // Sets every option that stays the same between requests; Send adds only the method and the
    // body. The handle already exists here, because member initialisers run before this code.
    explicit Connection(const std::string& url, Reuse reuse = Reuse::KeepAlive) {
        m_headers = curl_slist_append(m_headers, "Content-Type: text/xml; charset=ISO-8859-1");
        m_headers = curl_slist_append(m_headers, "SOAPAction: \"processRequest\"");
        if (reuse == Reuse::KeepAlive) {
            // HTTP/1.0 closes the connection after an answer unless the client asks to keep it, so
            // the header is needed for reuse.
            m_headers = curl_slist_append(m_headers, "Connection: keep-alive");
        } else {
            m_headers = curl_slist_append(m_headers, "Connection: close");
            // The header only asks the server to close. These two options bind the client too: it
            // drops the connection after the transfer and opens a new one for the next.
            curl_easy_setopt(m_curl, CURLOPT_FORBID_REUSE, 1L);
            curl_easy_setopt(m_curl, CURLOPT_FRESH_CONNECT, 1L);
        }
        // libcurl copies the URL, so a temporary string will do. It does not copy the header list
        // below, which therefore lives as long as the object.
        curl_easy_setopt(m_curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(m_curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
        curl_easy_setopt(m_curl, CURLOPT_HTTPHEADER, m_headers);
        curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, Collect);
        curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, &answer);
        // Many of these objects run in threads at once, and without this option libcurl may use
        // signals for its timeouts, which act on the whole process.
        curl_easy_setopt(m_curl, CURLOPT_NOSIGNAL, 1L);
        // A request that takes longer than 30 s ends as a failed Send, so a server that hangs
        // cannot stall the run for good.
        curl_easy_setopt(m_curl, CURLOPT_TIMEOUT, 30L);
    }
    ~Connection() {
        curl_slist_free_all(m_headers);
        curl_easy_cleanup(m_curl);
    }
    // The handle holds the address of this object's answer and the object frees the handle, so a
    // copy would write to the wrong string and free twice.
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // True for an answer with status 200 that carries no refusal code.
    bool Send(const std::string& body) {
        // Collect only appends, so without this the previous answer would stay in front and its
        // text would be searched as well.
        answer.clear();
        if (body.empty()) {
            curl_easy_setopt(m_curl, CURLOPT_HTTPGET, 1L);
        } else {
            // libcurl keeps the pointer and not a copy. That is enough because the transfer ends
            // within this call, while body is still alive. Setting the fields also turns the
            // request into a POST.
            curl_easy_setopt(m_curl, CURLOPT_POSTFIELDS, body.c_str());
            curl_easy_setopt(m_curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
        }
        // Stays 0 when no answer arrives, so a broken transfer cannot pass for a 200.
        long status = 0;
        const bool sent = curl_easy_perform(m_curl) == CURLE_OK;
        curl_easy_getinfo(m_curl, CURLINFO_RESPONSE_CODE, &status);
        // A refused request is answered with status 200 and a code in the
        // answer document; it commits nothing.
        return sent && status == 200 && answer.find("&lt;Code") == std::string::npos;
    }

    // The body of the latest answer, valid until the next Send. A caller that needs it longer must
    // copy it first.
    std::string answer;

private:
    // One handle per object, and RunLoad makes one object per thread, since a libcurl easy handle
    // must not be used by two threads at once.
    CURL* m_curl = curl_easy_init();
    curl_slist* m_headers = nullptr;
};

// What RunLoad measured over all its connections together. The rate and the percentiles include
// failed requests, so they should be read together with the failed count.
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
                   const std::function<std::string(int, int)>& body, Reuse reuse) {
    // Each thread writes only to its own element, and the outer vectors keep their size while the
    // threads run, so no lock is needed. The results are merged after the join.
    std::vector<std::vector<double>> measured(connections);
    std::vector<std::int64_t> failed(connections, 0);
    std::vector<std::thread> threads;
    // Taken before the first thread starts, so the rate also pays for starting threads and setting
    // up connections.
    const auto started = Clock::now();
    for (int c = 0; c < connections; ++c) {
        // The index is captured by value because the loop goes on changing it. Everything else is
        // captured by reference and outlives the threads, which are joined below.
        threads.emplace_back([&, c] {
            Connection connection(url, reuse);
            measured[c].reserve(perConnection);
            for (int i = 0; i < perConnection; ++i) {
                // Built before the request's clock starts, so the latency leaves it out, though
                // the overall rate includes it. Threads call body at the same time, so it may
                // change only state that belongs to its own c.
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
        // Guards the step past the first element, which would leave the range if a connection had
        // measured nothing.
        if (!measured[c].empty()) {
            warm.insert(warm.end(), measured[c].begin() + 1, measured[c].end());
        }
        result.failed += failed[c];
    }
    // With 16 connections of 400 requests there are 6400 samples; over 2 s that makes 3200 per
    // second.
    result.perSecond = static_cast<double>(all.size()) / elapsed;
    result.p50Ms = Percentile(all, 50);
    result.p99Ms = Percentile(all, 99);
    // One request per connection leaves no warm samples at all, and the figure is then 0.
    result.p99WarmMs = warm.empty() ? 0 : Percentile(warm, 99);
    return result;
}

// harvo-server in this process on a warehouse of `scale` times the demo, plus
// `devices` devices of plant DEMO, each with a pick list in progress of
// `lines` one-piece lines, and stock enough for all of them.
class ScaledBench {
public:
    // Fills the database through a connection of its own, which goes out of scope before the
    // server starts. The server then runs in a thread of this process on the same file.
    ScaledBench(std::int64_t scale, int devices, int lines) : m_folder(FreshFolder("anchors")) {
        const std::string path = (m_folder / "w.db").string();
        m_store = std::make_unique<SqliteStore>(path);
        {
            SqliteConnection db(path);
            DemoWarehouse::Fill(db);
            // The demo itself counts as the first copy, so a scale of 1 adds none.
            ScaledWarehouse::AddCopies(db, scale - 1);
            // All the rows of the bench go in under one commit. For 256 devices of 1200 lines that
            // is 307,200 pick lines.
            SqliteTransaction transaction(db, TransactionKind::Write);
            // The ledger gets a row with the same delta as the stock line, so the two stay in
            // step. The amount is far above the 307,200 pieces that the largest warehouse here can
            // have picked.
            db.Execute("UPDATE stock_lines SET quantity = quantity + 100000000 WHERE id = 6;"
                       "INSERT INTO ledger (operation, kind, stock_line_id, delta) VALUES "
                       "('BENCH', 'initial', 6, 100000000);");
            for (int c = 0; c < devices; ++c) {
                const std::int64_t device = kFirstDevice + c;
                db.Prepare("INSERT INTO devices (id, plant_id, code) VALUES (?1, 1, ?2)")
                    .Bind(1, device)
                    .Bind(2, DeviceCode(c))
                    .Run();
                // The one bound value fills the id, the number and the device of the list.
                // PickEnvelope and PickedLines both depend on the list having the id of its
                // device.
                db.Prepare("INSERT INTO pick_lists (id, number, stockroom_id, area_id, "
                           "device_id, status) VALUES (?1, ?1, 1, 1, ?1, 20)")
                    .Bind(1, device)
                    .Run();
                // The recursion counts from 1 up to ?2 and writes one row for each number, so
                // lines = 3 gives the sequences 1, 2 and 3. SQLite makes the rows itself, with one
                // statement per device.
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
        // Port 0 lets the system choose a free port; the URL below asks the server which one it
        // got.
        options.listenPort = 0;
        options.namespaceBase = "http://harvo.org";
        // Every connection of the load comes from one loopback address.
        options.maxConnectionsPerClient = options.maxConnections;
        m_threads = options.threads;
        m_server = std::make_unique<HarvoServer>(options, *m_store, m_log);
        // The thread captures this, so the object must stay where it is until the destructor has
        // joined the thread.
        m_thread = std::thread([this] { m_server->Run(StopSignals::Ignore); });
        m_url = "http://127.0.0.1:" + std::to_string(m_server->port()) +
                "/zevgenericwebservice/ZEVGenericWebService";
        // Starts at 1, like the sequences inserted above.
        nextLine.assign(devices, 1);
    }
    // The order matters: the thread uses the server until it is joined, the server uses the store,
    // and the store has its file open in the folder that goes last.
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
    // SQLite keeps the log beside the database under the same name with "-wal" added. While no
    // such file exists the size counts as 0 and nothing is thrown.
    std::uintmax_t WalBytes() const {
        std::error_code error;
        const auto size = std::filesystem::file_size(m_folder / "w.db-wal", error);
        return error ? 0 : size;
    }

    // Every request of a connection is the same read for its own device, so this can be repeated
    // at will without using up pick lines.
    LoadResult Settings(int connections, int perConnection, Reuse reuse = Reuse::KeepAlive) {
        return RunLoad(
            m_url, connections, perConnection, [](int c, int) { return SettingsEnvelope(c); },
            reuse);
    }
    // Confirms the next lines of the first `connections` devices, sampling
    // the WAL's size all the while.
    LoadResult Picks(int connections, int perConnection) {
        std::atomic<bool> done{false};
        // While the load runs, only this thread touches walPeak; the calling thread uses it again
        // after the join.
        std::thread sampler([&] {
            while (!done) {
                walPeak = std::max(walPeak, WalBytes());
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        // Thread c alone advances nextLine[c], so the counters need no lock. They carry on from
        // one call to the next, because a line can be confirmed just once.
        const LoadResult result = RunLoad(
            m_url, connections, perConnection,
            [this](int c, int) { return PickEnvelope(c, nextLine[c]++); }, Reuse::KeepAlive);
        done = true;
        sampler.join();
        // Catches growth since the last sample, which may be up to a sleep of 5 ms old.
        walPeak = std::max(walPeak, WalBytes());
        return result;
    }

    // The bench's pick lines the warehouse holds as picked.
    std::int64_t PickedLines() const {
        // Reads the database file through a separate connection, so the count is a check that does
        // not depend on the answers the client received. The bound on the list id leaves out the
        // lists of the demo and its copies.
        SqliteConnection db((m_folder / "w.db").string());
        auto query = db.Prepare("SELECT count(*) FROM pick_lines WHERE pick_list_id >= ?1 AND "
                                "quantity_picked IS NOT NULL");
        query.Bind(1, kFirstDevice);
        query.Step();
        return query.Int(0);
    }
    unsigned threads() const { return m_threads; }

    // For each device, the sequence number its next confirmation will carry. It moves on even when
    // the request fails.
    std::vector<int> nextLine;
    // Never reset, so it holds the highest size seen over all calls of Picks on this warehouse.
    std::uintmax_t walPeak = 0;

private:
    std::filesystem::path m_folder;
    std::unique_ptr<SqliteStore> m_store;
    std::ostringstream m_log;
    // Declared after the store and the log it works with, so it is also destroyed before them.
    std::unique_ptr<HarvoServer> m_server;
    std::thread m_thread;
    std::string m_url;
    unsigned m_threads = 0;
};

// Single-row commits per second of the plain C loop, run as a process of its
// own on a fresh database in `folder`.
double RawCommitsPerSecond(const std::filesystem::path& folder, int commits) {
    // The log and shared-memory files belong to the old database and must go with it, or the loop
    // would not start on a fresh one.
    const std::filesystem::path path = folder / "raw.db";
    for (const char* suffix : {"", "-wal", "-shm"}) {
        std::filesystem::remove(path.string() + suffix);
    }
    const std::string output = ProgramOutput({(ProgramFolder() / "bench_raw_commit_loop").string(),
                                              path.string(), std::to_string(commits)});
    // The line "1000 commits in 0.500000 s" gives 2000 per second. The program times only its
    // insert loop, so starting the process and creating the table are left out. A wrong count or a
    // time of 0 throws, which also prevents a division by zero.
    int done = 0;
    double seconds = 0;
    if (std::sscanf(output.c_str(), "%d commits in %lf s", &done, &seconds) != 2 ||
        done != commits || seconds <= 0) {
        throw std::runtime_error("the raw commit loop said: " + output);
    }
    return commits / seconds;
}

// Binds a socket to port 0 so that the kernel picks a free port, reads the number back and closes
// the socket, leaving the port for nginx to listen on.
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
        // The temporary stream closes at the end of the statement, so the file is complete before
        // nginx starts. The same holds for the configuration below.
        std::ofstream(m_folder / "www" / "answer.xml", std::ios::binary) << answer;
        m_port = FreeLoopbackPort();
        const std::string f = m_folder.string();
        // With the daemon off, nginx stays the direct child that ChildProcess started. All
        // temporary paths lie in the folder, so nothing is written to the system's own. The
        // keep-alive limit is far above the 3000 requests one connection sends, so nginx does not
        // close it midway.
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
        // Each try takes a new socket, since one whose connect has failed cannot be relied on for
        // another. A refused connection only means that nginx is not listening yet.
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
        // The child goes first, because its logs and its pid file are in the folder removed next.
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

// A value of "100" gives 100. An unset variable, text that is not a number, zero and negative
// values all give 10000.
std::int64_t MaxScale() {
    const char* value = std::getenv("HARVO_BENCH_MAX_SCALE");
    return value != nullptr && std::atoll(value) > 0 ? std::atoll(value) : 10000;
}

// One step of the load. Both request counts are per connection, so the totals grow with the
// connections even though the counts fall.
struct Level {
    int connections;
    int settingsPerConnection;
    int picksPerConnection;
};
// In total 3000, 6400 and 10,240 settings reads, and 1000, 1600 and 2048 picks. Raising a pick
// count or the connections also means raising the lines or devices that AnchorPairs asks of
// ScaledBench.
constexpr Level kLevels[] = {{1, 3000, 1000}, {16, 400, 100}, {256, 40, 8}};

// Gives " at 1 connection" or " at 16 connections"; the leading blank lets it follow a word
// directly.
std::string At(int connections) {
    return " at " + std::to_string(connections) + " connection" + (connections > 1 ? "s" : "");
}

void PrintLoad(const char* who, const LoadResult& load) {
    std::printf("  %-8s %8.0f/s p50 %.3f p99 %.3f ms (after the first request %.3f; %lld failed)\n",
                who, load.perSecond, load.p50Ms, load.p99Ms, load.p99WarmMs,
                static_cast<long long>(load.failed));
}

void AnchorPairs() {
    // The largest level needs 256 devices. The first device takes part in every level and in the
    // probe, so it uses 1 + 1000 + 100 + 8 = 1109 of its 1200 lines.
    ScaledBench harvo(1, 256, 1200);
    Connection probe(harvo.url());
    if (!probe.Send(SettingsEnvelope(0)) || !probe.Send(PickEnvelope(0, harvo.nextLine[0]++))) {
        throw std::runtime_error("harvo-server refused the benchmark's requests: " + probe.answer);
    }
    // The pick has replaced the probe's answer, so the settings are read again to get the answer
    // whose size the anchors must match.
    probe.Send(SettingsEnvelope(0));
    // An answer of 2300 bytes gives the gSOAP servers a return value of 2000 characters; one of
    // 300 bytes or fewer still gives a single character.
    const std::string settingsAnswer = probe.answer;
    // The gSOAP envelope around its return value is about 300 bytes.
    const std::string returnValue(settingsAnswer.size() > 300 ? settingsAnswer.size() - 300 : 1,
                                  'x');
    GsoapServer deployed(returnValue, GsoapServer::Connections::OneRequestEach);
    GsoapServer keptOpen(returnValue, GsoapServer::Connections::KeepAlive);
    NginxStatic nginx(settingsAnswer);
    // Built once for all the anchor's requests, as the anchors answer the same whatever the
    // device.
    const std::string soapBody = SettingsEnvelope(0);
    const auto gsoapBody = [&](int, int) -> const std::string& { return soapBody; };
    std::printf("settings: harvo-server (%u service threads, backlog SOMAXCONN) answers %zu "
                "bytes, reading the warehouse; the anchors answer as many bytes without reading "
                "anything: %s; nginx (4 workers) serving a file\n",
                harvo.threads(), settingsAnswer.size(), deployed.Describe().c_str());

    for (const Level& level : kLevels) {
        const int n = level.connections;
        const std::string at = At(n);
        const int requests = level.settingsPerConnection;
        // Interleaved, so a drift of the machine falls on all alike.
        const LoadResult own = harvo.Settings(n, requests, Reuse::OneRequestEach);
        const LoadResult anchor =
            RunLoad(deployed.url(), n, requests, gsoapBody, Reuse::OneRequestEach);
        std::printf("settings%s, %d requests per connection thread, %s on both sides:\n",
                    at.c_str(), requests, Describe(Reuse::OneRequestEach));
        PrintLoad("harvo", own);
        PrintLoad("gSOAP", anchor);
        PrintPairAtLeast("settings" + at + ", a connection each, vs gSOAP, req/s", own.perSecond,
                         anchor.perSecond, "/s", n == 1 ? 1.0 : 2.0);
        const LoadResult kept = harvo.Settings(n, requests, Reuse::KeepAlive);
        if (n == 1) {
            // gSOAP serves one connection at a time, so it keeps connections
            // open for a single client only.
            const LoadResult keptAnchor =
                RunLoad(keptOpen.url(), n, requests, gsoapBody, Reuse::KeepAlive);
            // An empty body makes Send issue a GET. The served file is the settings answer that
            // already passed the check for a refusal code, so these answers pass it too.
            const LoadResult statics = RunLoad(
                nginx.url(), n, requests, [](int, int) { return std::string(); }, Reuse::KeepAlive);
            std::printf("settings%s, %d requests on one %s connection on every side:\n", at.c_str(),
                        requests, Describe(Reuse::KeepAlive));
            PrintLoad("harvo", kept);
            PrintLoad("gSOAP", keptAnchor);
            PrintLoad("nginx", statics);
            PrintPairAtLeast("settings" + at + ", keep-alive, vs gSOAP, req/s", kept.perSecond,
                             keptAnchor.perSecond, "/s", 1.0);
            // Compares the median latency and not the rate, so here the lower figure is the better
            // one.
            PrintPair("settings" + at + ", keep-alive, vs nginx static, p50", kept.p50Ms,
                      statics.p50Ms, "ms", 1.5);
        } else {
            std::printf("settings%s, %d requests per %s connection (gSOAP serves one connection "
                        "at a time: no anchor):\n",
                        at.c_str(), requests, Describe(Reuse::KeepAlive));
            PrintLoad("harvo", kept);
            PrintFigure("settings" + at + ", keep-alive, p99", kept.p99Ms, "ms", 10);
        }
    }
    constexpr int kRawCommits = 1000;
    std::printf("picks: harvo-server confirms one-piece lines of pick lists in progress, one "
                "device and list per connection, keep-alive, each answered without a code "
                "(counted in the warehouse afterwards); anchor: %d single-row INSERTs, each its "
                "own commit (WAL, synchronous=FULL), one connection, a plain C program in a "
                "process of its own, on a fresh file in the folder of harvo-server's database, "
                "run before and after each level\n",
                kRawCommits);
    for (const Level& level : kLevels) {
        const int n = level.connections;
        const std::string at = At(n);
        // The disk's flush rate drifts with the machine's load: the anchor is
        // the mean of a loop before and one after.
        const std::int64_t pickedBefore = harvo.PickedLines();
        // Both loops run while harvo-server has no load, so they do not compete with it for the
        // disk.
        const double before = RawCommitsPerSecond(harvo.folder(), kRawCommits);
        const LoadResult own = harvo.Picks(n, level.picksPerConnection);
        const double after = RawCommitsPerSecond(harvo.folder(), kRawCommits);
        // Loops of 900 and 1100 commits per second give an anchor of 1000.
        const double raw = (before + after) / 2;
        // The difference leaves out the probe's pick and the earlier levels. At 16 connections
        // with nothing refused it equals the 1600 requests printed beside it.
        const std::int64_t picked = harvo.PickedLines() - pickedBefore;
        std::printf("picks%s: harvo %lld requests, %lld lines picked, %.0f/s p50 %.3f p99 %.3f ms "
                    "(%lld failed); raw SQLite %.0f commits/s (%.0f before, %.0f after)\n",
                    at.c_str(), static_cast<long long>(n) * level.picksPerConnection,
                    static_cast<long long>(picked), own.perSecond, own.p50Ms, own.p99Ms,
                    static_cast<long long>(own.failed), raw, before, after);
        if (n == 256) {
            PrintPair("committed picks" + at + " vs raw SQLite commits", own.perSecond, raw, "/s",
                      0);
        } else {
            PrintPairAtLeast("committed picks" + at + " vs raw SQLite commits", own.perSecond, raw,
                             "/s", n == 1 ? 0.5 : 1.0);
        }
    }
    // Divides by 1,048,576, so a peak of 67,108,864 bytes prints as 64 MiB. It covers all three
    // levels.
    PrintFigure("WAL peak under the picks", static_cast<double>(harvo.walPeak) / (1 << 20), "MiB",
                64);
}

void ScalePairs() {
    const std::int64_t largest = MaxScale();
    double settings1 = 0;
    double picks1 = 0;
    // A largest scale of 10000 gives 1, 100 and 10000; 100 gives 1 and 100, as the repeat is not
    // above the last entry; 50 gives 1 and 50; 1 leaves only the base.
    std::vector<std::int64_t> scales{1};
    for (const std::int64_t scale : {std::int64_t{100}, largest}) {
        if (scale > scales.back() && scale <= largest) {
            scales.push_back(scale);
        }
    }
    for (const std::int64_t scale : scales) {
        const auto built = Clock::now();
        // Every pass builds a new warehouse and tears it down at its end. Each of the 16 devices
        // has 200 lines, and the picks below use 100 of them.
        ScaledBench harvo(scale, 16, 200);
        const double buildSeconds = std::chrono::duration<double>(Clock::now() - built).count();
        const LoadResult settings = harvo.Settings(16, 300);
        const LoadResult picks = harvo.Picks(16, 100);
        std::printf("warehouse %lldx the demo (built in %.1f s): settings %.0f/s, picks %.0f/s "
                    "(%lld failed), WAL peak %.1f MiB\n",
                    static_cast<long long>(scale), buildSeconds, settings.perSecond,
                    picks.perSecond, static_cast<long long>(settings.failed + picks.failed),
                    static_cast<double>(harvo.walPeak) / (1 << 20));
        // Scale 1 always comes first in the list, so both base rates are set before a larger
        // warehouse is compared with them.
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
    // Done while there is only one thread, because libcurl's global set-up is not thread-safe in
    // every build. At either clean-up below, both functions have ended and their handles are gone.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    try {
        AnchorPairs();
        ScalePairs();
    } catch (const std::exception& error) {
        // Only an exception leads here, such as a refused probe or nginx not starting. Failed
        // requests within a load are counted in the printed lines and do not change this exit
        // code.
        std::fprintf(stderr, "bench_server_anchor_pairs: %s\n", error.what());
        curl_global_cleanup();
        return 1;
    }
    curl_global_cleanup();
    return 0;
}
