// No network thread ever waits for the database: a request that writes waits
// for its group's commit off the network threads, and reads never wait for
// writers, so another process holding the write lock delays only the writes.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <csignal>

#include "child_server.h"
#include "client_answer.h"
#include "client_requests.h"
#include "http_client.h"
#include "server/engines/sqlite/sqlite_connection.h"
#include "server/service/operation_runner.h"
#include "server/service/service_operations.h"
#include "server/warehouse/no_wait_scope.h"
#include "server/warehouse/store_would_wait.h"
#include "server/warehouse/warehouse_store.h"
#include "test_server.h"
#include "warehouse_checks.h"

namespace harvo::server::testing {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// A request sent whole on a connection of its own, its answer read later.
class SentRequest final {
public:
    SentRequest(std::uint16_t port, const std::string& envelope) : m_socket(m_context) {
        m_socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
        const std::string request = "POST /zevgenericwebservice/ZEVGenericWebService HTTP/1.0\r\n"
                                    "Host: 127.0.0.1\r\n"
                                    "Content-Type: text/xml; charset=utf-8\r\n"
                                    "SOAPAction: \"processRequest\"\r\n"
                                    "Content-Length: " +
                                    std::to_string(envelope.size()) + "\r\n\r\n" + envelope;
        asio::write(m_socket, asio::buffer(request));
    }

    // The answer's body; the server closes an HTTP/1.0 connection after it.
    std::string Body() {
        std::string received;
        boost::system::error_code error;
        asio::read(m_socket, asio::dynamic_buffer(received), error);
        const std::size_t head = received.find("\r\n\r\n");
        return head == std::string::npos ? std::string() : received.substr(head + 4);
    }

private:
    asio::io_context m_context;
    tcp::socket m_socket;
};

TEST(DatabaseWaits, ReadsAndTheWsdlAreAnsweredWhileAnotherProcessHoldsTheWriteLock) {
    TempFolder folder;
    const std::string path = (folder.path() / "w.db").string();
    ChildServer child({"--db", path, "--listen", "127.0.0.1:0", "--demo", "--threads", "4"},
                      folder.path() / "server.log");
    SqliteConnection reader(path);
    auto scalar = [&reader](const char* sql) {
        auto query = reader.Prepare(sql);
        return query.Step() ? query.Int(0) : -1;
    };
    const std::int64_t source = scalar("SELECT id FROM locations WHERE scan_code = 'A-01-04'");
    const std::int64_t target = scalar("SELECT id FROM locations WHERE scan_code = 'A-01-05'");
    const std::int64_t totalBefore = scalar("SELECT sum(quantity) FROM stock_lines");
    SqliteConnection other(path);
    other.Execute("BEGIN IMMEDIATE");
    // Twice as many moves as the server has network threads, each waiting
    // for the lock.
    constexpr int kMoves = 8;
    std::vector<std::unique_ptr<SentRequest>> moves;
    for (int i = 0; i < kMoves; ++i) {
        moves.push_back(std::make_unique<SentRequest>(
            child.port(), Envelope(ServiceHeader("HARVOMOVESTOCK", Device{}),
                                   MoveBody(5087, source, 6, 1, {}, target))));
    }
    // Devices that have not called yet, so their requests are noted too.
    HttpClient client(child.port());
    for (const char* device : {"HH02", "HH03"}) {
        const Device calling{"DEMO", device, device == std::string("HH02") ? 5088 : 5089};
        const ClientAnswer settings =
            client.Call("HARVOSETTINGS", SettingsBody("DEMO", device), calling);
        EXPECT_TRUE(settings.ok()) << settings.code;
        EXPECT_EQ(ClientAnswer::AttrInt(settings.root.child("Settings"), "MDID"), calling.id);
    }
    const HttpAnswer wsdl = client.Get("/zevgenericwebservice/ZEVGenericWebService?WSDL");
    EXPECT_EQ(wsdl.status, 200);
    EXPECT_NE(wsdl.body.find("processRequest"), std::string::npos);
    // All were answered with the lock still held: no move can have been.
    EXPECT_EQ(scalar("SELECT count(*) FROM ledger WHERE operation = 'HARVOMOVESTOCK'"), 0);
    other.Execute("COMMIT");
    for (auto& move : moves) {
        const ClientAnswer moved = ClientAnswer::Read(move->Body(), "HarvoMoveStockResponse");
        EXPECT_TRUE(moved.ok()) << moved.code << " " << moved.message;
    }
    EXPECT_EQ(scalar("SELECT sum(quantity) FROM stock_lines"), totalBefore);
    EXPECT_EQ(scalar("SELECT quantity FROM stock_lines WHERE id = 6"), 100 - kMoves);
    EXPECT_EQ(scalar("SELECT count(*) FROM ledger WHERE operation = 'HARVOMOVESTOCK'"), 2 * kMoves);
    EXPECT_EQ(child.Signal(SIGTERM), 0);
    // The notes of the reads were queued behind the lock and written after it.
    EXPECT_EQ(scalar("SELECT count(*) FROM devices WHERE last_seen IS NOT NULL"), 3);
}

// A store of settings answers only, which can be told to meet a lock, and
// whose writer commits when the test says so.
class ScriptedStore final : public WarehouseStore {
public:
    enum class Waiting { Kept, Ignored };
    explicit ScriptedStore(Waiting waiting) : m_waiting(waiting) {}

    std::atomic<bool> locked{false};
    std::atomic<int> callsOnCallerThread{0};
    std::thread::id caller = std::this_thread::get_id();
    std::function<void()> queuedRequest;
    std::function<void(std::exception_ptr)> queuedDone;

    bool AnswersWithoutWaiting() const override { return m_waiting == Waiting::Kept; }
    bool QueueWrite(std::function<void()> request,
                    std::function<void(std::exception_ptr)> done) override {
        queuedRequest = std::move(request);
        queuedDone = std::move(done);
        return true;
    }

    SettingsAnswer Settings(const DeviceCredentials&) override {
        Note();
        if (locked && NoWaitScope::Active()) {
            throw StoreWouldWait(StoreWouldWait::Reason::Lock);
        }
        SettingsAnswer answer;
        answer.MDID = 5087;
        return answer;
    }
    void MoveStock(const DeviceCredentials&, const MoveRequest&, LastWrite*) override {
        Note();
        if (NoWaitScope::Active()) {
            throw StoreWouldWait(StoreWouldWait::Reason::Write);
        }
        ++moves;
    }
    std::atomic<int> moves{0};

    PickListAnswer TakePickList(const DeviceCredentials&, const PickListRequest&) override {
        throw std::logic_error("not scripted");
    }
    PickLineAnswer PickLine(const DeviceCredentials&, const PickLineRequest&, LastWrite*) override {
        throw std::logic_error("not scripted");
    }
    UniqueItemAnswer FindUniqueItem(const DeviceCredentials&, const UniqueItemRequest&) override {
        throw std::logic_error("not scripted");
    }
    LocationAnswer FindLocation(const DeviceCredentials&, const LocationRequest&) override {
        throw std::logic_error("not scripted");
    }
    std::optional<CountLineRecord> NextCountLine(const DeviceCredentials&, std::int64_t) override {
        throw std::logic_error("not scripted");
    }
    void StockCount(const DeviceCredentials&, const StockCountRequest&, LastWrite*) override {
        throw std::logic_error("not scripted");
    }
    void StockCorrection(const DeviceCredentials&, const CorrectionRequest&, LastWrite*) override {
        throw std::logic_error("not scripted");
    }
    StockedItemsAnswer StockedItems(const DeviceCredentials&, std::int64_t) override {
        throw std::logic_error("not scripted");
    }

private:
    void Note() {
        if (std::this_thread::get_id() == caller) {
            ++callsOnCallerThread;
        }
    }
    Waiting m_waiting;
};

struct Handled {
    ServiceOutcome outcome;
    std::thread::id thread;
};

// Runs one request; the outcome when it came at once on this thread.
std::optional<Handled> RunNow(OperationRunner& runner, std::string_view function,
                              std::string_view body, std::promise<Handled>& later) {
    std::optional<Handled> now;
    const std::thread::id caller = std::this_thread::get_id();
    runner.Run(ServiceHeader(function, Device{}), std::string(body),
               [&now, &later, caller](ServiceOutcome outcome) {
                   if (std::this_thread::get_id() == caller) {
                       now = Handled{std::move(outcome), caller};
                   } else {
                       later.set_value(Handled{std::move(outcome), std::this_thread::get_id()});
                   }
               });
    return now;
}

TEST(OperationRunner, ReadsAnswerAtOnceAndOnlyWhatWouldWaitLeavesTheCallingThread) {
    const std::string settings = SettingsBody("DEMO", "HH01");
    const std::string move = MoveBody(5087, 1, 6, 1, {}, 2);
    {
        // A read that meets no lock is answered on the calling thread.
        ScriptedStore store(ScriptedStore::Waiting::Kept);
        ServiceOperations operations(store, std::string(kNamespaceBase));
        OperationRunner runner(operations, store, 1);
        std::promise<Handled> later;
        const auto now = RunNow(runner, "HARVOSETTINGS", settings, later);
        ASSERT_TRUE(now);
        EXPECT_EQ(now->outcome.code, "OK");
    }
    {
        // One that meets a lock is tried again where it may wait.
        ScriptedStore store(ScriptedStore::Waiting::Kept);
        store.locked = true;
        ServiceOperations operations(store, std::string(kNamespaceBase));
        OperationRunner runner(operations, store, 1);
        std::promise<Handled> later;
        auto answered = later.get_future();
        EXPECT_FALSE(RunNow(runner, "HARVOSETTINGS", settings, later));
        const Handled handled = answered.get();
        EXPECT_EQ(handled.outcome.code, "OK");
        EXPECT_NE(handled.thread, std::this_thread::get_id());
    }
    {
        // A store that cannot answer without waiting is never called here.
        ScriptedStore store(ScriptedStore::Waiting::Ignored);
        ServiceOperations operations(store, std::string(kNamespaceBase));
        OperationRunner runner(operations, store, 1);
        std::promise<Handled> later;
        auto answered = later.get_future();
        EXPECT_FALSE(RunNow(runner, "HARVOSETTINGS", settings, later));
        EXPECT_EQ(answered.get().outcome.code, "OK");
        EXPECT_EQ(store.callsOnCallerThread, 0);
    }
    for (const bool commits : {true, false}) {
        // A write goes to the writer whole and is answered after its commit.
        ScriptedStore store(ScriptedStore::Waiting::Kept);
        ServiceOperations operations(store, std::string(kNamespaceBase));
        OperationRunner runner(operations, store, 1);
        std::promise<Handled> later;
        auto answered = later.get_future();
        EXPECT_FALSE(RunNow(runner, "HARVOMOVESTOCK", move, later));
        ASSERT_TRUE(store.queuedRequest);
        EXPECT_EQ(store.moves, 0);
        std::thread writer([&] {
            store.queuedRequest();
            store.queuedDone(commits ? nullptr
                                     : std::make_exception_ptr(std::runtime_error("disk full")));
        });
        const Handled handled = answered.get();
        writer.join();
        EXPECT_EQ(store.moves, 1);
        if (commits) {
            EXPECT_EQ(handled.outcome.code, "OK");
        } else {
            // What it wrote was lost with the group: not answered as done.
            EXPECT_NE(handled.outcome.code, "OK");
            EXPECT_NE(handled.outcome.text.find(">Error</Code>"), std::string::npos)
                << handled.outcome.text;
            EXPECT_NE(handled.outcome.text.find("nothing was changed"), std::string::npos);
        }
    }
    {
        // A group that cannot even begin (another holder kept the write lock
        // past the busy time-out) never ran the write: it is answered Error
        // all the same, never a SOAP fault, and logged with its device and
        // function.
        ScriptedStore store(ScriptedStore::Waiting::Kept);
        ServiceOperations operations(store, std::string(kNamespaceBase));
        OperationRunner runner(operations, store, 1);
        std::promise<Handled> later;
        auto answered = later.get_future();
        EXPECT_FALSE(RunNow(runner, "HARVOMOVESTOCK", move, later));
        ASSERT_TRUE(store.queuedDone);
        std::thread writer([&] {
            store.queuedDone(std::make_exception_ptr(std::runtime_error("database is locked")));
        });
        const Handled handled = answered.get();
        writer.join();
        EXPECT_EQ(store.moves, 0);
        EXPECT_EQ(handled.outcome.kind, ServiceOutcome::Kind::Answer);
        EXPECT_NE(handled.outcome.text.find(">Error</Code>"), std::string::npos)
            << handled.outcome.text;
        EXPECT_NE(handled.outcome.text.find("HarvoMoveStockResponse"), std::string::npos);
        EXPECT_EQ(handled.outcome.function, "HARVOMOVESTOCK");
        EXPECT_EQ(handled.outcome.device, "DEMO/HH01");
        EXPECT_TRUE(handled.outcome.code.starts_with("Error")) << handled.outcome.code;
    }
}

} // namespace
} // namespace harvo::server::testing
