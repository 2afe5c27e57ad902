// The harvo-server executable as the demo launcher and a plant run it: a child
// process on an ephemeral loopback port, stopped by signals, killed under load
// and restarted without losing or doubling what it answered as done.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "child_server.h"
#include "client_answer.h"
#include "client_requests.h"
#include "http_client.h"
#include "server/engines/postgres/postgres_store.h"
#include "server/engines/sqlite/sqlite_connection.h"
#include "server/engines/sqlite/sqlite_store.h"
#include "server/exchange/demo_warehouse.h"
#include "server/exchange/warehouse_copy.h"
#include "test_server.h"
#include "warehouse_checks.h"
#include "wire/service_constants.h"

namespace harvo::server::testing {
namespace {

TEST(Process, ADemoServerOnAFreshDatabaseAnswersADemoDevice) {
    TempFolder folder;
    ChildServer child(
        {"--db", (folder.path() / "w.db").string(), "--listen", "127.0.0.1:0", "--demo"},
        folder.path() / "server.log");
    EXPECT_EQ(child.firstLine(), "listening on 127.0.0.1:" + std::to_string(child.port()) + "\n");
    HttpClient client(child.port());
    const ClientAnswer answer = client.Call("HARVOSETTINGS", SettingsBody("DEMO", "HH01"));
    ASSERT_TRUE(answer.ok()) << answer.code;
    EXPECT_EQ(ClientAnswer::AttrInt(answer.root.child("Settings"), "MDID"), 5087);
    EXPECT_EQ(ClientAnswer::Attr(answer.root.child("Plant"), "PN"), "Harvo Demo Plant");
}

TEST(Process, StopsCleanlyOnSigintAndSigterm) {
    for (const int signal : {SIGINT, SIGTERM}) {
        TempFolder folder;
        const auto log = folder.path() / "server.log";
        ChildServer child(
            {"--db", (folder.path() / "w.db").string(), "--listen", "127.0.0.1:0", "--demo"}, log);
        HttpClient client(child.port());
        ASSERT_TRUE(client.Call("HARVOSETTINGS", SettingsBody("DEMO", "HH01")).ok());
        const int status = child.Signal(signal);
        EXPECT_TRUE(WIFEXITED(status)) << signal;
        EXPECT_EQ(WEXITSTATUS(status), 0) << signal;
        std::ifstream in(log);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        EXPECT_NE(text.find("device=DEMO/HH01 function=HARVOSETTINGS code=OK"), std::string::npos);
        EXPECT_NE(text.find("stopped"), std::string::npos);
    }
}

// A script that stops the service as soon as it announces its address gets
// the clean stop, on either engine: the signal is handled from that line on.
TEST(Process, StopsCleanlyOnASigtermSentRightAfterTheFirstLine) {
    for (const Engine engine : kEngines) {
        for (int round = 0; round < 5; ++round) {
            TempFolder folder;
            const auto log = folder.path() / "server.log";
            const std::string db = engine == Engine::Postgres ? NewPostgresDatabase()
                                                              : (folder.path() / "w.db").string();
            ChildServer child({"--db", db, "--listen", "127.0.0.1:0", "--demo"}, log);
            const int status = child.Signal(SIGTERM);
            std::ifstream in(log);
            const std::string text((std::istreambuf_iterator<char>(in)), {});
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
                << EngineName(engine) << " round " << round << " status " << status << "\n"
                << text;
            EXPECT_NE(text.find("harvo-server: stopped"), std::string::npos) << text;
        }
    }
}

// Every request writes a line to standard error; its reader (journald
// under systemd) may stall. Requests go on being answered meanwhile, far more
// of them than a pipe holds lines, and no line is lost once it reads again.
TEST(Process, AStalledReaderOfStandardErrorHoldsUpNoRequest) {
    TempFolder folder;
    const auto fifo = folder.path() / "stderr";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ChildServer child(
        {"--db", (folder.path() / "w.db").string(), "--listen", "127.0.0.1:0", "--demo"}, fifo);
    constexpr int kRequests = 3000;
    {
        HttpClient client(child.port());
        for (int i = 0; i < kRequests; ++i) {
            ASSERT_TRUE(client.Call("HARVOSETTINGS", SettingsBody("DEMO", "HH01")).ok()) << i;
        }
    }
    // The pipe took a fraction of the lines: the writer waits on it still.
    int unread = 0;
    ASSERT_EQ(ioctl(reader, FIONREAD, &unread), 0);
    EXPECT_LT(unread, kRequests * 60);
    std::string log;
    std::thread drain([&] {
        pollfd wait{reader, POLLIN, 0};
        char chunk[65536];
        for (;;) {
            poll(&wait, 1, 10000);
            const ssize_t got = read(reader, chunk, sizeof chunk);
            if (got == 0 || (got < 0 && errno != EAGAIN)) {
                return;
            }
            if (got > 0) {
                log.append(chunk, static_cast<std::size_t>(got));
            }
        }
    });
    const int status = child.Signal(SIGTERM);
    drain.join();
    close(reader);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::size_t answered = 0;
    for (std::size_t at = log.find("code=OK"); at != std::string::npos;
         at = log.find("code=OK", at + 1)) {
        ++answered;
    }
    EXPECT_EQ(answered, static_cast<std::size_t>(kRequests));
    EXPECT_NE(log.find("harvo-server: stopped"), std::string::npos);
}

TEST(Process, WritesASheetOfTheCodesToScanAndExits) {
    TempFolder folder;
    const auto sheet = folder.path() / "codes.html";
    const std::string command = "'" + ChildServer::Executable().string() + "' --db '" +
                                (folder.path() / "w.db").string() + "' --demo --sheet '" +
                                sheet.string() + "' 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(sheet);
    const std::string html((std::istreambuf_iterator<char>(in)), {});
    for (const char* code : {"HH01", "A-01-01", "S-02-01", "100004", "5003"}) {
        EXPECT_NE(html.find(code), std::string::npos) << code;
    }
}

TEST(Process, RefusesABadCommandLine) {
    TempFolder folder;
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--listen", "127.0.0.1:0"},
          std::vector<std::string>{"--db", "x.db", "--threads", "0"},
          std::vector<std::string>{"--db", "x.db", "--listen", "nowhere"}}) {
        EXPECT_THROW(ChildServer(arguments, folder.path() / "server.log"), std::runtime_error);
    }
}

// What the load of the crash test shares with the test that kills the server.
struct Load {
    std::string db;
    std::mutex mutex;
    std::condition_variable changed;
    std::uint16_t port = 0;
    int generation = 0;
    bool up = false;
    int answered = 0;
    int workersLeft = 0;
    int cuts = 0;
    std::set<std::pair<std::int64_t, std::int64_t>> confirmed;
    std::vector<std::string> unexpected;
};

// One device's exchanges through whatever server runs now. Without an answer
// (the server was killed, or the connection was cut) it gives nothing, and the
// operator sends the same request again: after a kill once the next server is
// up, after a cut once the server has seen that its answer was lost, as it
// has by the time the handheld shows its message. Every fourth write has its
// connection cut just after the answer started to arrive.
class Connection final {
public:
    Connection(Load& load, Device device) : m_load(load), m_device(std::move(device)) {}

    std::optional<ClientAnswer> Call(std::string_view function, const std::string& body,
                                     bool write = false) {
        int generation = 0;
        {
            std::unique_lock lock(m_load.mutex);
            m_load.changed.wait(lock, [&] { return m_load.up; });
            generation = m_load.generation;
            if (!m_client || m_generation != generation) {
                m_client.reset();
                try {
                    m_client = std::make_unique<HttpClient>(m_load.port);
                } catch (const std::exception&) {
                }
                m_generation = generation;
            }
        }
        const std::string envelope = Envelope(ServiceHeader(function, m_device), body);
        if (write && m_client && m_writes++ % 4 == 1) {
            std::optional<std::string> started;
            try {
                started = m_client->PostAndCut(envelope, HttpClient::CutAfter::FirstBytes);
            } catch (const std::exception&) {
            }
            {
                std::lock_guard lock(m_load.mutex);
                if (started) {
                    ++m_load.cuts;
                    ++m_load.answered;
                    m_load.changed.notify_all();
                }
            }
            AwaitLostOrRestart(generation);
            return std::nullopt;
        }
        std::optional<HttpAnswer> http;
        if (m_client) {
            try {
                http = m_client->Post(envelope);
            } catch (const std::exception&) {
            }
        }
        std::unique_lock lock(m_load.mutex);
        if (!http || http->closed || http->status == 0) {
            m_client.reset();
            m_load.changed.wait(lock, [&] { return m_load.generation != generation; });
            return std::nullopt;
        }
        ++m_load.answered;
        m_load.changed.notify_all();
        return ClientAnswer::Read(http->body, wire::FindServiceFunction(function)->answerRoot);
    }

    // Sends the request until an answer arrives.
    ClientAnswer Until(std::string_view function, const std::string& body, bool write = false) {
        std::optional<ClientAnswer> answer;
        while (!(answer = Call(function, body, write))) {
        }
        return *answer;
    }

    void Note(const std::string& what) {
        std::lock_guard lock(m_load.mutex);
        m_load.unexpected.push_back(m_device.code + " " + what);
    }

private:
    // The cut answer is the device's last write; the server notes it lost
    // once it sees the reset. A server killed meanwhile could not note it,
    // and the next one counts it lost when it starts.
    void AwaitLostOrRestart(int generation) {
        for (;;) {
            {
                std::lock_guard lock(m_load.mutex);
                if (m_load.generation != generation) {
                    return;
                }
            }
            if (Delivered() == 0) {
                return;
            }
            std::this_thread::yield();
        }
    }

    // last_writes.delivered of the device, -2 when it has no record.
    std::int64_t Delivered() {
        const std::string sql =
            "SELECT delivered FROM last_writes WHERE device_id = " + std::to_string(m_device.id);
        if (PostgresStore::IsUrl(m_load.db)) {
            if (!m_postgres) {
                m_postgres = std::make_unique<pqxx::connection>(m_load.db);
            }
            pqxx::read_transaction work(*m_postgres);
            const pqxx::result result = work.exec(sql);
            return result.empty() ? -2 : result[0][0].as<long>();
        }
        if (!m_db) {
            m_db = std::make_unique<SqliteConnection>(m_load.db);
        }
        auto query = m_db->Prepare(sql);
        return query.Step() ? query.Int(0) : -2;
    }

    Load& m_load;
    Device m_device;
    std::unique_ptr<HttpClient> m_client;
    std::unique_ptr<SqliteConnection> m_db;
    std::unique_ptr<pqxx::connection> m_postgres;
    int m_generation = -1;
    int m_writes = 0;
};

void Done(Load& load) {
    std::lock_guard lock(load.mutex);
    --load.workersLeft;
    load.changed.notify_all();
}

// Works every pick list the device can get, confirming each line in full and
// repeating a confirmation whose answer was lost.
void Picker(Load& load, Device device, std::int64_t stockroom, std::string area) {
    Connection connection(load, device);
    for (int lists = 0; lists < 5; ++lists) {
        const ClientAnswer taken =
            connection.Until("HARVOPICKLIST", PickListBody(device.id, stockroom, area));
        if (taken.code == "HRVO010") {
            break;
        }
        const std::int64_t list = ClientAnswer::AttrInt(taken.root.child("PickList"), "PLID");
        ClientAnswer line =
            connection.Until("HARVOPICKLINEANDQUANTITY", PickLineBody(device.id, &list, nullptr));
        for (int guard = 0; guard < 20 && line.ok() && line.root.child("PickLine"); ++guard) {
            if (ClientAnswer::Int(line.root.child("PickLine"), "FSC") == 1) {
                // A line to count first: every line at its location is
                // counted as expected, then the line is asked for again.
                const std::int64_t slid = ClientAnswer::Int(line.root.child("PickLine"), "SLID");
                for (ClientAnswer count =
                         connection.Until("HARVOCOUNTLINE", CountLineBody(device.id, slid));
                     count.ok();
                     count = connection.Until("HARVOCOUNTLINE", CountLineBody(device.id, slid))) {
                    const auto counted = count.root.child("CountLine");
                    connection.Until("HARVOSTOCKCOUNT",
                                     StockCountBody(device.id, slid,
                                                    ClientAnswer::Int(counted, "SRG"),
                                                    ClientAnswer::Int(counted, "QTE")),
                                     true);
                }
                line = connection.Until("HARVOPICKLINEANDQUANTITY",
                                        PickLineBody(device.id, &list, nullptr));
                continue;
            }
            const auto current = line.root.child("PickLine");
            const Picked confirm{ClientAnswer::Int(current, "PS"),
                                 ClientAnswer::Int(current, "SLID"),
                                 ClientAnswer::Int(current, "QTP")};
            const ClientAnswer next = connection.Until(
                "HARVOPICKLINEANDQUANTITY", PickLineBody(device.id, &list, &confirm), true);
            if (!next.ok()) {
                connection.Note("confirmation refused: " + next.code);
                break;
            }
            {
                std::lock_guard lock(load.mutex);
                load.confirmed.emplace(list, confirm.ps);
            }
            line = next;
        }
        if (!line.ok()) {
            connection.Note("line refused: " + line.code);
        }
    }
    Done(load);
}

// Sends each of `writes` requests until it is answered, as an operator does
// after a lost answer; two in a row always differ, as the next scan does.
void Operator(Load& load, Device device, std::string function, std::vector<std::string> writes) {
    Connection connection(load, device);
    for (const std::string& body : writes) {
        const ClientAnswer answer = connection.Until(function, body, true);
        if (!answer.ok()) {
            connection.Note(function + " refused: " + answer.code);
        }
    }
    Done(load);
}

// CPU time the process has used, in clock ticks.
long CpuTicks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), {});
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    long ticks = 0;
    for (int i = 0; i <= 12 && fields >> field; ++i) {
        if (i >= 11) {
            ticks += std::stol(field);
        }
    }
    return ticks;
}

// With every descriptor taken, accepting failed at once, again and again: the
// server spun on a core and new clients waited for nothing.
TEST(Process, OutOfFileDescriptorsItPausesAcceptingAndCarriesOnWhenTheyAreFree) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "UndefinedBehaviorSanitizer's type checks need a free descriptor of their "
                    "own and report every check as a fault without one";
#endif
    TempFolder folder;
    ChildServer child({"--db", (folder.path() / "w.db").string(), "--listen", "127.0.0.1:0",
                       "--demo", "--threads", "2", "--max-connections-per-client", "1000"},
                      folder.path() / "server.log", 40);
    std::vector<std::unique_ptr<HttpClient>> held;
    for (int i = 0; i < 60; ++i) {
        held.push_back(std::make_unique<HttpClient>(child.port()));
    }
    const std::string envelope =
        Envelope(ServiceHeader("HARVOSETTINGS", Device{}), SettingsBody("DEMO", "HH01"));
    const std::string request =
        "POST /zevgenericwebservice/ZEVGenericWebService HTTP/1.0\r\nContent-Length: " +
        std::to_string(envelope.size()) + "\r\n\r\n" + envelope;
    const int waiting = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(child.port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(waiting, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(write(waiting, request.data(), request.size()), static_cast<ssize_t>(request.size()));

    // No descriptor is free, so no answer can come; meanwhile the server idles.
    const long before = CpuTicks(child.pid());
    pollfd answer{waiting, POLLIN, 0};
    EXPECT_EQ(poll(&answer, 1, 500), 0);
    const long used = CpuTicks(child.pid()) - before;
    EXPECT_LT(used, sysconf(_SC_CLK_TCK) / 10) << "ticks in half a second";

    held.clear();
    ASSERT_EQ(poll(&answer, 1, 10000), 1);
    char head[16] = {};
    EXPECT_GT(read(waiting, head, sizeof head - 1), 0);
    EXPECT_EQ(std::string(head).substr(0, 12), "HTTP/1.0 200");
    close(waiting);
    HttpClient client(child.port());
    EXPECT_TRUE(client.Call("HARVOSETTINGS", SettingsBody("DEMO", "HH01")).ok());
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The password of a postgresql:// URL.
std::string PasswordOf(const std::string& url) {
    const std::size_t colon = url.find(':', url.find("://") + 3);
    return url.substr(colon + 1, url.find('@') - colon - 1);
}

// On PostgreSQL --demo fills a new database once, --sheet reads it, and the
// password of the URL shows nowhere, not even when it is wrong.
TEST(Process, OnPostgresTheDemoFillsOnceTheSheetReadsItAndThePasswordStaysHidden) {
    TempFolder folder;
    const auto log = folder.path() / "server.log";
    const std::string url = NewPostgresDatabase();
    const std::string password = PasswordOf(url);
    ASSERT_GE(password.size(), 16u);
    for (int run = 0; run < 2; ++run) {
        ChildServer child({"--db", url, "--listen", "127.0.0.1:0", "--demo"}, log);
        HttpClient client(child.port());
        const ClientAnswer answer = client.Call("HARVOSETTINGS", SettingsBody("DEMO", "HH01"));
        ASSERT_TRUE(answer.ok()) << answer.code;
        EXPECT_EQ(ClientAnswer::Attr(answer.root.child("Plant"), "PN"), "Harvo Demo Plant");
        EXPECT_EQ(WEXITSTATUS(child.Signal(SIGTERM)), 0);
    }
    std::string text = ReadFile(log);
    const std::size_t filled = text.find("filled postgresql://harvo:***@127.0.0.1:");
    EXPECT_NE(filled, std::string::npos) << text;
    EXPECT_EQ(text.find("filled", filled + 1), std::string::npos) << "filled twice";

    const auto sheet = folder.path() / "codes.html";
    const std::string command = "'" + ChildServer::Executable().string() + "' --db '" + url +
                                "' --sheet '" + sheet.string() + "' 2>>'" + log.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string html = ReadFile(sheet);
    for (const char* code : {"HH01", "A-01-01", "S-02-01", "100004", "5003"}) {
        EXPECT_NE(html.find(code), std::string::npos) << code;
    }

    std::string wrong = url;
    wrong.replace(wrong.find(password), password.size(), "not-the-password");
    EXPECT_THROW(ChildServer({"--db", wrong, "--listen", "127.0.0.1:0"}, log), std::runtime_error);
    text = ReadFile(log);
    EXPECT_NE(text.find("cannot open the PostgreSQL warehouse postgresql://harvo:***@"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find(password), std::string::npos);
    EXPECT_EQ(text.find("not-the-password"), std::string::npos);
}

// The crash test runs on both engines: harvo-server is killed, the database
// (a file or the PostgreSQL server) lives on.
class Crash : public ::testing::TestWithParam<Engine> {};

// Operators on six devices while the server is killed now and then and
// answers are cut on the way: each sends a request again until it is
// answered, and each change meant once is in the warehouse exactly once.
TEST_P(Crash, KilledUnderLoadWithCutAnswersItKeepsEveryMeantChangeExactlyOnce) {

    TempFolder folder;
    const bool onPostgres = GetParam() == Engine::Postgres;
    const std::string db = onPostgres ? NewPostgresDatabase() : (folder.path() / "w.db").string();
    const auto log = folder.path() / "server.log";
    std::random_device device;
    const unsigned seed = device();
    std::mt19937 random(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));

    struct Ids {
        std::int64_t moveFrom, moveTo, counted, corrected, kept, flipped;
    } ids{};
    {
        // PostgreSQL gets a copy of the same warehouse built in memory.
        SqliteStore store(onPostgres ? std::string(":memory:") : db);
        auto connection = store.Acquire();
        DemoWarehouse::Fill(*connection);
        connection->Execute("INSERT INTO devices (id, plant_id, code, default_stockroom_id, "
                            "default_area_code) VALUES (5090, 1, 'HH04', 1, 'A'), (5091, 1, "
                            "'HH05', 1, 'B'), (5092, 1, 'HH06', 1, 'A')");
        auto scalar = [&](const std::string& sql) {
            auto query = connection->Prepare(sql);
            return query.Step() ? query.Int(0) : 0;
        };
        ids.moveFrom = scalar("SELECT id FROM locations WHERE scan_code = 'A-01-04'");
        ids.moveTo = scalar("SELECT id FROM locations WHERE scan_code = 'A-03-04'");
        ids.counted = scalar("SELECT id FROM locations WHERE scan_code = 'B-02-01'");
        ids.corrected = scalar("SELECT id FROM locations WHERE scan_code = 'A-01-05'");
        ids.kept = scalar("SELECT id FROM unique_items WHERE code = 100051");
        ids.flipped = scalar("SELECT id FROM unique_items WHERE code = 100052");
        if (onPostgres) {
            PostgresStore filled(db, 1);
            WarehouseCopy::ToPostgres(*connection, filled);
        }
    }
    // Gloves (line 6) moved one, then two at a time; line 15 counted as 7,
    // then 8; line 7 corrected with its second item missing, then found.
    std::vector<std::string> moves, counts, corrections;
    std::int64_t meantMoved = 0;
    for (int i = 0; i < 40; ++i) {
        const std::int64_t quantity = 1 + i % 2;
        meantMoved += quantity;
        moves.push_back(MoveBody(5090, ids.moveFrom, 6, quantity, {}, ids.moveTo));
    }
    for (int i = 0; i < 30; ++i) {
        counts.push_back(StockCountBody(5091, ids.counted, 15, 7 + i % 2));
    }
    for (int i = 0; i < 20; ++i) {
        corrections.push_back(
            CorrectionBody(5092, ids.corrected, 7,
                           i % 2 ? std::vector{ids.kept, ids.flipped} : std::vector{ids.kept}));
    }

    Load load;
    load.db = db;
    load.workersLeft = 6;
    std::unique_ptr<ChildServer> child;
    auto start = [&] {
        child = std::make_unique<ChildServer>(
            std::vector<std::string>{"--db", db, "--listen", "127.0.0.1:0", "--threads", "4"}, log);
        std::lock_guard lock(load.mutex);
        load.port = child->port();
        ++load.generation;
        load.answered = 0;
        load.up = true;
        load.changed.notify_all();
    };
    start();
    std::vector<std::thread> workers;
    workers.emplace_back(Picker, std::ref(load), Device{"DEMO", "HH01", 5087}, 1, "A");
    workers.emplace_back(Picker, std::ref(load), Device{"DEMO", "HH02", 5088}, 1, "B");
    workers.emplace_back(Picker, std::ref(load), Device{"DEMO", "HH03", 5089}, 2, "-1");
    workers.emplace_back(Operator, std::ref(load), Device{"DEMO", "HH04", 5090}, "HARVOMOVESTOCK",
                         moves);
    workers.emplace_back(Operator, std::ref(load), Device{"DEMO", "HH05", 5091}, "HARVOSTOCKCOUNT",
                         counts);
    workers.emplace_back(Operator, std::ref(load), Device{"DEMO", "HH06", 5092},
                         "HARVOSTOCKCORRECTION", corrections);

    int kills = 0;
    for (; kills < 4; ++kills) {
        const int after = static_cast<int>(3 + random() % 20);
        {
            std::unique_lock lock(load.mutex);
            load.changed.wait(lock,
                              [&] { return load.answered >= after || load.workersLeft == 0; });
            if (load.workersLeft == 0) {
                break;
            }
            load.up = false;
        }
        child->Signal(SIGKILL);
        start();
    }
    {
        std::unique_lock lock(load.mutex);
        load.changed.wait(lock, [&] { return load.workersLeft == 0; });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    child->Signal(SIGTERM);

    EXPECT_EQ(load.unexpected, std::vector<std::string>{});
    // The load outlasts the kills: the server died under it at least once,
    // and answers were cut.
    EXPECT_GE(kills, 1);
    EXPECT_GT(load.cuts, 0);
    RecordProperty("kills", kills);
    RecordProperty("cuts", load.cuts);
    // What the database holds, read as a SQLite warehouse.
    SqliteStore store(onPostgres ? std::string(":memory:") : db);
    if (onPostgres) {
        PostgresStore kept(db, 1);
        auto copy = store.Acquire();
        WarehouseCopy::ToSqlite(kept, *copy);
    }
    EXPECT_EQ(InvariantViolations(store), std::vector<std::string>{});
    auto scalar = [&](const std::string& sql) {
        auto connection = store.Acquire();
        auto query = connection->Prepare(sql);
        return query.Step() ? query.Int(0) : 0;
    };
    // Every cut answer was answered again from memory.
    EXPECT_GE(scalar("SELECT count(*) FROM ledger WHERE kind = 'repeat'"), load.cuts);
    // Every pick list got worked to its end, each line taken off the stock
    // exactly once although confirmations were repeated after lost answers.
    EXPECT_EQ(scalar("SELECT count(*) FROM pick_lists WHERE status != 30"), 0);
    EXPECT_EQ(load.confirmed.size(),
              static_cast<std::size_t>(scalar("SELECT count(*) FROM pick_lines")));
    EXPECT_EQ(scalar("SELECT count(*) FROM pick_lines pl WHERE done = 0 OR (SELECT count(*) FROM "
                     "ledger WHERE pick_line_id = pl.id AND kind = 'pick') != 1"),
              0);
    // Each move once: 40 moves of 60 gloves, beside the 10 picked.
    EXPECT_EQ(scalar("SELECT count(*) FROM ledger WHERE kind = 'move-out' AND stock_line_id = 6"),
              40);
    EXPECT_EQ(scalar("SELECT -total(delta) FROM ledger WHERE kind = 'move-out' AND "
                     "stock_line_id = 6"),
              meantMoved);
    EXPECT_EQ(scalar("SELECT quantity FROM stock_lines WHERE id = 6"), 100 - 10 - meantMoved);
    // Each count changed the line once, and the last one holds.
    EXPECT_EQ(scalar("SELECT count(*) FROM ledger WHERE kind = 'count' AND stock_line_id = 15"),
              30);
    EXPECT_EQ(scalar("SELECT quantity FROM stock_lines WHERE id = 15"), 8);
    // Each correction found or missed the second item once.
    EXPECT_EQ(scalar("SELECT count(*) FROM ledger WHERE unique_item_id = " +
                     std::to_string(ids.flipped) + " AND kind IN ('missing', 'found')"),
              20);
    EXPECT_EQ(scalar("SELECT present FROM unique_items WHERE id = " + std::to_string(ids.flipped)),
              1);
}

INSTANTIATE_TEST_SUITE_P(Engines, Crash, ::testing::ValuesIn(kEngines),
                         [](const auto& info) { return EngineName(info.param); });

} // namespace
} // namespace harvo::server::testing
