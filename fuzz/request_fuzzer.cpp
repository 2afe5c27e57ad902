// libFuzzer target for the whole request path of harvo-server: the bytes of
// one connection go through the session's request reader with the default
// limits, each complete request through the endpoint and the operations into
// the store, over the test warehouse (the demo plant and a second plant) held
// in memory and reset for every input.
//
// Input: byte 0 picks a store call that fails as an unexpected error (0: none),
// byte 1 the size of the pieces the bytes arrive in (0: all at once); the rest
// is what the client sends.
//
// The rest may start with a line naming another target: "#page\n" sends the
// bytes to the supervisor's page instead, through the same reader with the
// page's limits, its check before a body and its site; "#csv\n" has the CSV
// reader read the bytes as an import file.
//
// Oracles besides the sanitizers: the reader never holds more unused bytes than
// its bound; every answer is well-formed (a SOAP answer whose returnValue is an
// XML document, a SOAP fault, or a plain HTTP refusal); a refused request
// commits no change to the database; "Error" comes only from an
// injected failure; and after each input the ledger invariants hold. The page
// changes nothing (no input knows the password), and every answer of it
// carries the security headers. A CSV file read whole writes back (CsvWriter)
// to text that reads as the same records.
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <stdlib.h>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/beast/http/field.hpp>
#include <boost/beast/http/write.hpp>
#include <pugixml.hpp>

#include "server/admin/admin_handler.h"
#include "server/admin/admin_logins.h"
#include "server/admin/admin_password.h"
#include "server/admin/admin_server.h"
#include "server/admin/admin_site.h"
#include "server/engines/sqlite/sqlite_connection.h"
#include "server/engines/sqlite/sqlite_store.h"
#include "server/exchange/csv_reader.h"
#include "server/exchange/csv_writer.h"
#include "server/http/request_reader.h"
#include "server/service/operation_runner.h"
#include "server/service/request_log.h"
#include "server/service/service_endpoint.h"
#include "server/service/service_operations.h"
#include "server/soap/xml_input.h"
#include "server/warehouse/warehouse_store.h"
#include "test_server.h"
#include "warehouse_checks.h"
#include "wire/service_constants.h"

namespace harvo::server {
namespace {

[[noreturn]] void Finding(std::string_view what, std::string_view detail = {}) {
    std::fprintf(stderr, "FINDING: %.*s\n%.*s\n", static_cast<int>(what.size()), what.data(),
                 static_cast<int>(std::min<std::size_t>(detail.size(), 4000)), detail.data());
    std::abort();
}

// The store with one call, chosen by the input, failing before it reaches the
// database: the way to the "Error" answer.
class FaultyStore final : public WarehouseStore {
public:
    explicit FaultyStore(WarehouseStore& store) : m_store(store) {}

    void Arm(unsigned failingCall) {
        m_failingCall = failingCall;
        m_calls = 0;
        m_failed = false;
    }
    // Whether the failure came since the last question.
    bool TakeFailed() { return std::exchange(m_failed, false); }

    SettingsAnswer Settings(const DeviceCredentials& d) override {
        Tick();
        return m_store.Settings(d);
    }
    PickListAnswer TakePickList(const DeviceCredentials& d, const PickListRequest& r) override {
        Tick();
        return m_store.TakePickList(d, r);
    }
    PickLineAnswer PickLine(const DeviceCredentials& d, const PickLineRequest& r,
                            LastWrite* last) override {
        Tick();
        return m_store.PickLine(d, r, last);
    }
    UniqueItemAnswer FindUniqueItem(const DeviceCredentials& d,
                                    const UniqueItemRequest& r) override {
        Tick();
        return m_store.FindUniqueItem(d, r);
    }
    LocationAnswer FindLocation(const DeviceCredentials& d, const LocationRequest& r) override {
        Tick();
        return m_store.FindLocation(d, r);
    }
    std::optional<CountLineRecord> NextCountLine(const DeviceCredentials& d,
                                                 std::int64_t location) override {
        Tick();
        return m_store.NextCountLine(d, location);
    }
    void StockCount(const DeviceCredentials& d, const StockCountRequest& r,
                    LastWrite* last) override {
        Tick();
        m_store.StockCount(d, r, last);
    }
    void StockCorrection(const DeviceCredentials& d, const CorrectionRequest& r,
                         LastWrite* last) override {
        Tick();
        m_store.StockCorrection(d, r, last);
    }
    StockedItemsAnswer StockedItems(const DeviceCredentials& d, std::int64_t location) override {
        Tick();
        return m_store.StockedItems(d, location);
    }
    void MoveStock(const DeviceCredentials& d, const MoveRequest& r, LastWrite* last) override {
        Tick();
        m_store.MoveStock(d, r, last);
    }

private:
    void Tick() {
        if (++m_calls == m_failingCall) {
            m_failed = true;
            throw std::runtime_error("injected failure");
        }
    }

    WarehouseStore& m_store;
    unsigned m_failingCall = 0;
    unsigned m_calls = 0;
    bool m_failed = false;
};

// Row changes the store's connection committed, counted by SQLite's hooks:
// changes of a transaction that was rolled back never count.
class CommittedChanges final {
public:
    void Watch(sqlite3* db) {
        sqlite3_update_hook(db, &CommittedChanges::OnUpdate, this);
        sqlite3_commit_hook(db, &CommittedChanges::OnCommit, this);
        sqlite3_rollback_hook(db, &CommittedChanges::OnRollback, this);
    }
    std::uint64_t count() const { return m_committed; }

private:
    static void OnUpdate(void* self, int, const char*, const char*, sqlite3_int64) {
        ++static_cast<CommittedChanges*>(self)->m_pending;
    }
    static int OnCommit(void* self) {
        auto* changes = static_cast<CommittedChanges*>(self);
        changes->m_committed += std::exchange(changes->m_pending, 0);
        return 0;
    }
    static void OnRollback(void* self) { static_cast<CommittedChanges*>(self)->m_pending = 0; }

    std::uint64_t m_pending = 0;
    std::uint64_t m_committed = 0;
};

// What one answer says about the store: whether it may have changed it.
enum class Effect { Unchanged, MayChange };

Effect CheckAnswer(const HttpResponse& response, bool injected) {
    const int status = response.result_int();
    const std::string& body = response.body();
    if (status != 200 && status != 500) {
        if (status < 400 || status >= 600) {
            Finding("an answer status other than 200, 500 or a refusal", body);
        }
        return Effect::Unchanged;
    }
    pugi::xml_document envelope;
    if (!envelope.load_buffer(body.data(), body.size())) {
        Finding("an answer that is not XML", body);
    }
    const pugi::xml_node root = envelope.document_element();
    if (XmlInput::LocalName(root) == "definitions") {
        return Effect::Unchanged;
    }
    if (XmlInput::LocalName(root) != "Envelope" ||
        XmlInput::NamespaceUri(root) != wire::kSoapEnvelopeNamespace) {
        Finding("an answer that is not a SOAP envelope", body);
    }
    const pugi::xml_node soapBody = XmlInput::Child(root, "Body");
    if (status == 500) {
        const pugi::xml_node fault = XmlInput::Child(soapBody, "Fault");
        if (!fault || !XmlInput::Child(fault, "faultcode") ||
            !XmlInput::Child(fault, "faultstring")) {
            Finding("HTTP 500 without a SOAP fault", body);
        }
        return Effect::Unchanged;
    }
    const pugi::xml_node call = XmlInput::Child(soapBody, "processRequestResponse");
    const pugi::xml_node value = XmlInput::Child(call, "returnValue");
    if (!value) {
        Finding("a SOAP answer without returnValue", body);
    }
    const std::string document = XmlInput::Text(value);
    pugi::xml_document answer;
    if (!document.starts_with("<?xml") ||
        !answer.load_buffer(document.data(), document.size(), pugi::parse_default,
                            pugi::encoding_utf8)) {
        Finding("a returnValue that is not an XML document", document);
    }
    const pugi::xml_node answerRoot = answer.document_element();
    if (!std::string_view(answerRoot.name()).ends_with("Response")) {
        Finding("an answer document of another root", document);
    }
    const pugi::xml_node code = XmlInput::Child(answerRoot, wire::kCodeElement);
    if (!code) {
        return Effect::MayChange;
    }
    if (!XmlInput::Child(answerRoot, wire::kMessageElement)) {
        Finding("a refusal without a message", document);
    }
    const std::string codeText = XmlInput::Text(code);
    if (codeText == wire::kErrorCode && !injected) {
        Finding("an unexpected failure", document);
    }
    // The last count line asked for closes the count session and answers
    // that no line is left; every other refusal changes nothing.
    return codeText == wire::kFirstCountWarningCode ? Effect::MayChange : Effect::Unchanged;
}

// The records that matter of a CSV read: those that are not one empty field,
// which a writer writes as an empty line that reading skips.
std::vector<std::vector<std::string>> Records(const CsvReader::Result& read) {
    std::vector<std::vector<std::string>> records;
    for (const CsvRecord& record : read.records) {
        if (record.fields.size() != 1 || !record.fields.front().empty()) {
            records.push_back(record.fields);
        }
    }
    return records;
}

void CheckCsv(std::string_view text) {
    const CsvReader::Result read = CsvReader::Read(text);
    if (read.problem) {
        if (!read.records.empty()) {
            Finding("a CSV file refused with records kept");
        }
        return;
    }
    std::size_t lastLine = 0;
    const std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    for (const CsvRecord& record : read.records) {
        // A bare CR ends a record too, so two may start on one line.
        if (record.line < lastLine || record.line > lines + 1) {
            Finding("a CSV record on a line out of order", std::to_string(record.line));
        }
        lastLine = record.line;
        for (const std::string& field : record.fields) {
            if (!CsvReader::IsUtf8(field)) {
                Finding("a CSV field that is not UTF-8", field);
            }
        }
    }
    CsvWriter writer;
    for (const CsvRecord& record : read.records) {
        writer.AddRecord(record.fields);
    }
    const CsvReader::Result again = CsvReader::Read(writer.text());
    if (again.problem) {
        Finding("written CSV that does not read", writer.text());
    }
    auto back = Records(again);
    for (auto& record : back) {
        for (std::string& field : record) {
            field = CsvWriter::UnguardFormula(field);
        }
    }
    if (back != Records(read)) {
        Finding("written CSV that reads as other records", writer.text());
    }
}

// The supervisor's page over the same warehouse: fresh logins for every
// input, a password no input knows.
class Page final {
public:
    explicit Page(SqliteStore& store) : m_store(store) {
        char folder[] = "/tmp/harvo-fuzz-XXXXXX";
        if (mkdtemp(folder) == nullptr) {
            Finding("no folder for the page's password");
        }
        m_passwordFile = std::string(folder) + "/admin-password";
        if (AdminPassword(m_passwordFile).Store(AdminLogins::NewToken()) !=
            AdminPassword::StoreResult::Stored) {
            Finding("the page's password cannot be stored");
        }
        m_options.limits.bodyBytes = AdminServer::kMaxBodyBytes;
    }

    const RequestLimits& limits() const { return m_options.limits; }

    void Begin() {
        m_logins.emplace(AdminPassword(m_passwordFile));
        m_site.emplace(m_store, *m_logins, m_log);
        m_handler.emplace(*m_site, m_timers);
        m_log.str({});
    }

    // After a head: an answer that ends the connection, or the body limit.
    std::optional<HttpResponse> BeforeBody(const HttpRequest& head, std::size_t& limit) {
        auto early = m_handler->BeforeBody(head, limit);
        if (early) {
            Check(*early);
        }
        return early;
    }

    bool Answer(const HttpRequest& request) {
        // The site itself: a locked login would wait on a timer first.
        HttpResponse response = m_site->Handle(request, "127.0.0.1");
        Check(response);
        return response.keep_alive();
    }

    void Check(const HttpResponse& response) const {
        std::ostringstream wire;
        wire << response;
        if (response["X-Frame-Options"] != "DENY" ||
            response["Content-Security-Policy"].find("default-src 'none'") ==
                boost::beast::string_view::npos) {
            Finding("a page answer without the security headers", wire.str());
        }
        if (response.result_int() >= 500) {
            Finding("a page answer that failed", wire.str());
        }
    }

private:
    SqliteStore& m_store;
    std::string m_passwordFile;
    ServerOptions m_options;
    boost::asio::io_context m_timers;
    std::ostringstream m_log;
    std::optional<AdminLogins> m_logins;
    std::optional<AdminSite> m_site;
    std::optional<AdminHandler> m_handler;
};

class Harness final {
public:
    Harness()
        : m_pristine(":memory:"), m_store(":memory:"), m_faulty(m_store), m_log(m_logText),
          m_operations(m_faulty, std::string(wire::kDefaultNamespaceBase)),
          m_runner(m_operations, m_faulty, 1), m_endpoint(m_runner, m_log), m_page(m_store) {
        testing::FillTestWarehouse(m_pristine);
        m_endpoint.setDefaultAddress("127.0.0.1:8080");
        m_changes.Watch(Database());
    }

    void Run(const std::uint8_t* data, std::size_t size) {
        if (size < 2) {
            return;
        }
        Reset();
        m_faulty.Arm(data[0] % 16);
        const std::size_t piece = data[1] == 0 ? size : data[1];
        std::string_view bytes(reinterpret_cast<const char*>(data) + 2, size - 2);
        if (bytes.starts_with("#csv\n")) {
            CheckCsv(bytes.substr(5));
            return;
        }
        m_toPage = bytes.starts_with("#page\n");
        if (m_toPage) {
            bytes.remove_prefix(6);
            m_page.Begin();
            const std::uint64_t before = m_changes.count();
            Serve(bytes, piece);
            if (m_changes.count() != before) {
                Finding("the page changed the warehouse without a login");
            }
            return;
        }
        Serve(bytes, piece);
        m_logText.str({});
        const auto violations = testing::InvariantViolations(m_store);
        if (!violations.empty()) {
            Finding("the ledger does not add up", violations.front());
        }
    }

private:
    sqlite3* Database() {
        auto lease = m_store.Acquire();
        return lease->handle();
    }

    void Reset() {
        auto from = m_pristine.Acquire();
        auto to = m_store.Acquire();
        sqlite3_backup* backup = sqlite3_backup_init(to->handle(), "main", from->handle(), "main");
        if (backup == nullptr || sqlite3_backup_step(backup, -1) != SQLITE_DONE) {
            Finding("the warehouse cannot be reset");
        }
        sqlite3_backup_finish(backup);
    }

    // Answers the requests in `bytes` as one connection does: until a refusal,
    // an answer that closes, or the end of the bytes.
    void Serve(std::string_view bytes, std::size_t piece) {
        RequestReader reader(m_toPage ? m_page.limits() : m_limits);
        reader.Begin();
        std::string pending;
        std::size_t at = 0;
        for (;;) {
            const bool last = at >= bytes.size();
            RequestReader::Progress progress;
            if (last) {
                progress = reader.End();
            } else {
                pending.append(bytes.substr(at, piece));
                at += piece;
                progress = reader.Feed(pending);
            }
            for (;;) {
                pending.erase(0, progress.used);
                if (pending.size() > reader.maxPendingBytes() + piece) {
                    Finding("the reader holds more unused bytes than its bound");
                }
                if (progress.step == RequestReader::Step::HeadDone) {
                    if (m_toPage) {
                        std::size_t limit = m_page.limits().bodyBytes;
                        if (m_page.BeforeBody(reader.head(), limit)) {
                            return;
                        }
                        if (reader.LimitBody(limit).step == RequestReader::Step::Refused) {
                            return;
                        }
                    }
                    progress = reader.Feed(pending);
                    continue;
                }
                if (progress.step == RequestReader::Step::Complete) {
                    if (!(m_toPage ? m_page.Answer(reader.Release()) : Answer(reader.Release()))) {
                        return;
                    }
                    reader.Begin();
                    progress = reader.Feed(pending);
                    continue;
                }
                break;
            }
            if (progress.step == RequestReader::Step::Refused) {
                if (static_cast<int>(progress.status) < 400) {
                    Finding("a refusal without an error status");
                }
                return;
            }
            if (progress.step == RequestReader::Step::Closed || last) {
                return;
            }
        }
    }

    // Answers one request; false when the connection ends with it.
    bool Answer(const HttpRequest& request) {
        const std::uint64_t before = m_changes.count();
        std::promise<HttpResponse> answered;
        m_endpoint.Handle(
            request, "127.0.0.1", "127.0.0.1:8080",
            [](const std::function<void()>& rest) { rest(); },
            [&answered](std::optional<HttpResponse> response,
                        std::optional<ServiceOutcome::Remembered>) {
                // A file's commit is never of unknown outcome: always an answer.
                answered.set_value(response ? std::move(*response) : HttpResponse{});
            });
        HttpResponse response = answered.get_future().get();
        const bool injected = m_faulty.TakeFailed();
        if (CheckAnswer(response, injected) == Effect::Unchanged && m_changes.count() != before) {
            Finding("a refused request changed the warehouse", response.body());
        }
        // The answer must go out as HTTP.
        std::ostringstream wire;
        wire << response;
        if (m_trace) {
            std::fprintf(stderr, "%s\n(%llu rows committed)\n\n", wire.str().c_str(),
                         static_cast<unsigned long long>(m_changes.count() - before));
        }
        return response.keep_alive();
    }

    // HARVO_FUZZ_TRACE=1 writes every answer to standard error, to see what
    // an input does.
    const bool m_trace = std::getenv("HARVO_FUZZ_TRACE") != nullptr;
    RequestLimits m_limits;
    SqliteStore m_pristine;
    SqliteStore m_store;
    CommittedChanges m_changes;
    FaultyStore m_faulty;
    std::ostringstream m_logText;
    RequestLog m_log;
    ServiceOperations m_operations;
    OperationRunner m_runner;
    ServiceEndpoint m_endpoint;
    Page m_page;
    bool m_toPage = false;
};

} // namespace
} // namespace harvo::server

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static harvo::server::Harness harness;
    harness.Run(data, size);
    return 0;
}
