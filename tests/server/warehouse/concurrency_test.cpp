// Several devices working at once: a few hundred random operations from
// several threads, then the warehouse's invariants checked in the database.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

#include "client_answer.h"
#include "client_requests.h"
#include "http_client.h"
#include "test_server.h"
#include "warehouse_checks.h"

namespace harvo::server::testing {
namespace {

// What one thread plays: the device its requests name, and the stockroom and area it asks pick
// lists for. Work takes it by reference, so it must outlive the thread.
struct Worker {
    Device device;
    std::int64_t stockroom;
    std::string area;
};

// One device's random walk: picking its lists, counting, moving and correcting
// at a handful of shared locations.
void Work(std::uint16_t port, const Worker& worker, const std::vector<std::int64_t>& locations,
          unsigned seed, int operations, std::vector<std::string>& unexpected) {
    HttpClient client(port);
    // A fixed seed repeats the stream of random numbers, but not the run: how many are drawn
    // depends on the server's answers, and those on how the threads interleave.
    std::mt19937 random(seed);
    // Gives 0 to n - 1. n must be above zero, so callers rule out an empty list or add to a
    // quantity first.
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const std::int64_t me = worker.device.id;
    // Kept from one operation to the next: the last pick list handed out, or -1 before the first.
    std::int64_t list = -1;
    for (int i = 0; i < operations; ++i) {
        const std::int64_t location = locations[pick(static_cast<int>(locations.size()))];
        ClientAnswer answer;
        switch (pick(5)) {
        case 0: {
            const ClientAnswer taken = client.Call(
                "HARVOPICKLIST", PickListBody(me, worker.stockroom, worker.area), worker.device);
            if (taken.ok()) {
                list = ClientAnswer::AttrInt(taken.root.child("PickList"), "PLID");
            }
            answer = taken;
            break;
        }
        case 1: {
            if (list < 0) {
                // Leaves this round of the loop, not just the switch: there is no answer to judge,
                // yet the round still counts as an operation.
                continue;
            }
            const ClientAnswer line = client.Call("HARVOPICKLINEANDQUANTITY",
                                                  PickLineBody(me, &list, nullptr), worker.device);
            const auto pickLine = line.root.child("PickLine");
            // No PickLine comes back when the list is finished or the request is refused; the
            // answer itself is then judged below.
            if (!pickLine) {
                answer = line;
                break;
            }
            // Confirms anything from nothing to the full quantity: with QTP 4 the pick is 0 to 4.
            const Picked confirm{ClientAnswer::Int(pickLine, "PS"),
                                 ClientAnswer::Int(pickLine, "SLID"),
                                 pick(static_cast<int>(ClientAnswer::Int(pickLine, "QTP")) + 1)};
            answer = client.Call("HARVOPICKLINEANDQUANTITY", PickLineBody(me, &list, &confirm),
                                 worker.device);
            break;
        }
        case 2: {
            const ClientAnswer stocked =
                client.Call("HARVOSTOCKEDITEMS", StockedItemsBody(me, location), worker.device);
            const auto lines = stocked.root.child("MoveItemLines");
            std::vector<pugi::xml_node> choices(lines.begin(), lines.end());
            if (choices.empty()) {
                answer = stocked;
                break;
            }
            const auto chosen = choices[pick(static_cast<int>(choices.size()))];
            const std::int64_t target = locations[pick(static_cast<int>(locations.size()))];
            // With QNU 6 this asks for 0 to 7 pieces, so empty moves and moves of one too many are
            // mixed in. The target may also be the source itself.
            answer = client.Call(
                "HARVOMOVESTOCK",
                MoveBody(me, location, ClientAnswer::AttrInt(chosen, "SRG"),
                         pick(static_cast<int>(ClientAnswer::AttrInt(chosen, "QNU")) + 2), {},
                         target),
                worker.device);
            break;
        }
        case 3: {
            const ClientAnswer line =
                client.Call("HARVOCOUNTLINE", CountLineBody(me, location), worker.device);
            if (!line.ok()) {
                answer = line;
                break;
            }
            const auto counted = line.root.child("CountLine");
            // Off by at most two either way: with QTE 40 the count is 38 to 42, so four of the
            // five possible offsets report a difference.
            answer = client.Call("HARVOSTOCKCOUNT",
                                 StockCountBody(me, location, ClientAnswer::Int(counted, "SRG"),
                                                ClientAnswer::Int(counted, "QTE") + pick(5) - 2),
                                 worker.device);
            break;
        }
        default: {
            const ClientAnswer stocked =
                client.Call("HARVOSTOCKEDITEMS", StockedItemsBody(me, location), worker.device);
            const auto first = stocked.root.child("MoveItemLines").first_child();
            if (!first) {
                answer = stocked;
                break;
            }
            // Names no unique items. The correction flow in flow_test.cpp shows that items present
            // but not named are marked missing.
            answer =
                client.Call("HARVOSTOCKCORRECTION",
                            CorrectionBody(me, location, ClientAnswer::AttrInt(first, "SRG"), {}),
                            worker.device);
            break;
        }
        }
        // Refusals are expected in a random walk; faults and failures are not.
        if (answer.fault || answer.code == "Error" || answer.code == "1") {
            unexpected.push_back(worker.device.code + " " + answer.code + " " + answer.message);
        }
    }
}

// Both engines under the same load: SQLite's one writer, PostgreSQL's writes
// side by side that wait for each other's rows (a device listed twice is
// worked by two threads at once).
class Concurrency : public ::testing::TestWithParam<Engine> {};

// Six threads with 60 operations each, 360 in all, on six shared locations. The walk itself judges
// single answers; the state they leave together is checked after the join.
TEST_P(Concurrency, SeveralDevicesAtOnceKeepTheInvariants) {
    TestServer server{GetParam(), [](ServerOptions& options) { options.threads = 6; }};
    std::vector<std::int64_t> locations;
    for (const char* scan : {"A-01-01", "A-01-02", "A-01-03", "A-01-04", "A-02-01", "A-03-01"}) {
        locations.push_back(server.LocationId(scan));
    }
    // The first and fourth worker are the same device in the same area, so one device races itself
    // for its list. HH02 works two areas at once, HH03 two stockrooms.
    const std::vector<Worker> workers = {
        {Device{"DEMO", "HH01", 5087}, 1, "A"},  {Device{"DEMO", "HH02", 5088}, 1, "A"},
        {Device{"DEMO", "HH03", 5089}, 1, "-1"}, {Device{"DEMO", "HH01", 5087}, 1, "A"},
        {Device{"DEMO", "HH02", 5088}, 1, "B"},  {Device{"DEMO", "HH03", 5089}, 2, "-1"},
    };
    // One result vector per thread, all made before the first thread starts: no lock is needed and
    // the references handed out stay valid.
    std::vector<std::vector<std::string>> unexpected(workers.size());
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < workers.size(); ++i) {
        // std::thread copies its arguments, so the references must be wrapped. The seeds run from
        // 1234 to 1239, one for each worker.
        threads.emplace_back(Work, server.port(), std::cref(workers[i]), std::cref(locations),
                             static_cast<unsigned>(1234 + i), 60, std::ref(unexpected[i]));
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // The server's own account of a failure names its cause.
    std::vector<std::string> failures;
    std::istringstream log(server.log());
    for (std::string line; std::getline(log, line);) {
        if (line.find("Error (") != std::string::npos) {
            failures.push_back(line);
        }
    }
    for (const auto& found : unexpected) {
        EXPECT_EQ(found, std::vector<std::string>{});
    }
    EXPECT_EQ(failures, std::vector<std::string>{});
    EXPECT_EQ(server.Violations(), std::vector<std::string>{});
    // A pick line is confirmed once at most, and a list belongs to one device.
    EXPECT_EQ(server.Scalar("SELECT count(*) FROM (SELECT pick_line_id FROM ledger WHERE kind = "
                            "'pick' GROUP BY pick_line_id HAVING count(*) > 1) AS twice"),
              0);
    // A list that has left status 10 must carry the device it was given to.
    EXPECT_EQ(server.Scalar("SELECT count(*) FROM pick_lists WHERE status != 10 AND device_id IS "
                            "NULL"),
              0);
    // Moves keep the total: what left a line arrived at another.
    EXPECT_EQ(server.Scalar("SELECT coalesce(sum(delta), 0) FROM ledger WHERE operation = "
                            "'HARVOMOVESTOCK'"),
              0);
    // A sum of zero would also come from no moves at all, so at least one must have been booked.
    EXPECT_GT(server.Scalar("SELECT count(*) FROM ledger WHERE operation = 'HARVOMOVESTOCK'"), 0);
}

TEST_P(Concurrency, DevicesRacingForPickListsEachGetAnotherOne) {
    TestServer server{GetParam(), [](ServerOptions& options) { options.threads = 8; }};
    constexpr int kDevices = 8;
    for (int i = 0; i < kDevices; ++i) {
        // Each racer is a device of its own, because a device that asks twice gets its own list
        // back rather than another one.
        server.Execute("INSERT INTO devices (id, plant_id, code) VALUES (" +
                       std::to_string(8000 + i) + ", 1, 'R" + std::to_string(i) + "')");
    }
    std::vector<std::int64_t> taken(kDevices, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < kDevices; ++i) {
        // i is captured by value since the loop goes on while the thread runs. Each thread writes
        // only its own element of taken, so no lock is needed.
        threads.emplace_back([&, i] {
            HttpClient client(server.port());
            const Device device{"DEMO", "R" + std::to_string(i), 8000 + i};
            const ClientAnswer answer =
                client.Call("HARVOPICKLIST", PickListBody(device.id, 1, "A"), device);
            // -1 stands for the refusal HRVO010, no list left; -2 for any other failure, which the
            // expected result does not contain.
            taken[i] = answer.ok() ? ClientAnswer::AttrInt(answer.root.child("PickList"), "PLID")
                                   : (answer.code == "HRVO010" ? -1 : -2);
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // Area A of MAIN has three open lists: three devices get one each, the
    // others hear that none is left.
    std::sort(taken.begin(), taken.end());
    // Sorted, the result does not depend on who won: five times -1 for the 8 - 3 losers, then the
    // three list ids.
    EXPECT_EQ(taken, (std::vector<std::int64_t>{-1, -1, -1, -1, -1, 1, 2, 5}));
}

INSTANTIATE_TEST_SUITE_P(Engines, Concurrency, ::testing::ValuesIn(kEngines),
                         [](const auto& info) { return EngineName(info.param); });

} // namespace
} // namespace harvo::server::testing
