// Random sequences of moves, counts, corrections and item look-ups, valid and
// invalid, run against the server and against a small model of the stock; the
// answers and the whole stock must agree with the model after every step.
// RapidCheck shrinks a failing sequence to the shortest one that still fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <tuple>

#include <rapidcheck.h>
#include <rapidcheck/state.h>

#include "client_answer.h"
#include "client_requests.h"
#include "http_client.h"
#include "test_server.h"
#include "warehouse_checks.h"

namespace harvo::server::testing {
namespace {

// Each command type draws its arguments from the current Model, works out the answer code that
// state calls for, sends the request and compares the reply. For the commands that write, apply
// makes the same change to a Model, and run sets a changed copy against what ReadStore reads
// straight from the database. Every run of the property starts with a new server and reads its
// first Model from it, so no stock figures are written down here. A rejected command leaves the
// Model as it was, so the comparison then shows that quantities and items did not change.
constexpr std::int64_t kMe = 5087;
// Serves both as a target location that does not exist and, in LineId, as the id of a line the
// database has no row for, so it must never match a real id.
constexpr std::int64_t kUnknown = 999999;

// Location, product, size, grade, customer: what makes a stock line.
using LineKey = std::tuple<std::int64_t, std::int64_t, std::int64_t, std::int64_t, std::int64_t>;

std::int64_t LocationOf(const LineKey& key) {
    return std::get<0>(key);
}
// Location and customer do not count here, so an item in another location or with another customer
// still passes.
bool SameProduct(const LineKey& a, const LineKey& b) {
    return std::get<1>(a) == std::get<1>(b) && std::get<2>(a) == std::get<2>(b) &&
           std::get<3>(a) == std::get<3>(b);
}
LineKey At(const LineKey& like, std::int64_t location) {
    LineKey key = like;
    std::get<0>(key) = location;
    return key;
}

struct Item {
    LineKey line;
    bool present = true;
    bool operator==(const Item&) const = default;
};

// quantity holds loose stock only. Unique items are kept apart in items and come on top of it: a
// line with quantity 7 and 5 present items holds 12 in all.
struct Model {
    std::vector<std::int64_t> locations;
    std::map<LineKey, std::int64_t> quantity;
    // An empty optional means the line has no count yet, which Correct treats differently from a
    // count of 0.
    std::map<LineKey, std::optional<std::int64_t>> lastCounted;
    std::map<std::int64_t, Item> items;

    // Items marked as not present keep their entry and their line in the map, but add nothing
    // here.
    std::int64_t Present(const LineKey& line) const {
        return std::count_if(items.begin(), items.end(), [&](const auto& entry) {
            return entry.second.present && entry.second.line == line;
        });
    }
    std::vector<LineKey> Lines() const {
        std::vector<LineKey> lines;
        for (const auto& [key, qty] : quantity) {
            lines.push_back(key);
        }
        return lines;
    }
    std::vector<std::int64_t> ItemIds() const {
        // The extra id gives the generators an item the server should not know, and keeps the list
        // from being empty, since elementOf cannot pick from an empty container.
        std::vector<std::int64_t> ids{777777};
        for (const auto& [id, item] : items) {
            ids.push_back(id);
        }
        return ids;
    }
};

// The stock of the model's locations as the database holds it.
Model ReadStore(TestServer& server, const std::vector<std::int64_t>& locations) {
    Model model;
    model.locations = locations;
    std::map<std::int64_t, LineKey> byId;
    for (const auto& line : server.Integers("SELECT location_id, product_id, size_id, grade_id, "
                                            "customer_id, quantity, last_counted, id FROM "
                                            "stock_lines",
                                            8)) {
        // The tuple is filled in LineKey's field order, which the SELECT follows; a column moved
        // in one must move in the other.
        const LineKey key{*line[0], *line[1], *line[2], *line[3], *line[4]};
        // Lines outside the chosen locations never reach byId, so their items are dropped further
        // down as well.
        if (std::find(locations.begin(), locations.end(), *line[0]) == locations.end()) {
            continue;
        }
        byId[*line[7]] = key;
        // A line emptied of everything is the same stock as no line at all.
        model.quantity[key] = *line[5];
        // last_counted may be null, so the optional is passed on without being dereferenced.
        model.lastCounted[key] = line[6];
    }
    for (const auto& item :
         server.Integers("SELECT id, stock_line_id, present FROM unique_items", 3)) {
        // An item row carries just the id of its line, so the lines have to be read first for byId
        // to supply the key.
        const auto line = byId.find(*item[1]);
        if (line != byId.end()) {
            model.items[*item[0]] = Item{line->second, *item[2] != 0};
        }
    }
    return model;
}

struct Sut {
    explicit Sut(Engine engine) : server(engine) {}
    // Must stay declared before client, which asks it for the port while it is being constructed.
    TestServer server;
    HttpClient client{server.port()};
    std::map<LineKey, std::int64_t> lineIds;

    // Asks the database each time, because the server creates lines during a sequence and chooses
    // their ids. A line without a row yields kUnknown instead of a null.
    std::int64_t LineId(const LineKey& key) {
        return server.Scalar("SELECT coalesce((SELECT id FROM stock_lines WHERE location_id = " +
                             std::to_string(std::get<0>(key)) +
                             " AND product_id = " + std::to_string(std::get<1>(key)) +
                             " AND size_id = " + std::to_string(std::get<2>(key)) +
                             " AND grade_id = " + std::to_string(std::get<3>(key)) +
                             " AND customer_id = " + std::to_string(std::get<4>(key)) + "), " +
                             std::to_string(kUnknown) + ")");
    }
};

// Stock must match the model exactly; lines the server created empty count as
// the same as lines the model has not created.
void ExpectStoreMatches(Sut& sut, const Model& expected) {
    Model actual = ReadStore(sut.server, expected.locations);
    // Works on a copy, so the caller's model keeps its empty lines. A line emptied by moving all 5
    // pieces away stays in the model with 0; dropping it makes a row with 0 and no row at all
    // compare equal. A line that an item still refers to is kept, even if that item is not
    // present.
    auto normalise = [](Model model) {
        for (auto it = model.quantity.begin(); it != model.quantity.end();) {
            if (it->second == 0 && model.Present(it->first) == 0 &&
                std::none_of(model.items.begin(), model.items.end(),
                             [&](const auto& item) { return item.second.line == it->first; })) {
                it = model.quantity.erase(it);
            } else {
                ++it;
            }
        }
        return model;
    };
    // lastCounted is not compared here; a difference in it shows later, when Correct derives a
    // quantity from it.
    RC_ASSERT(normalise(actual).quantity == normalise(expected).quantity);
    RC_ASSERT(actual.items == expected.items);
}

using Command = rc::state::Command<Model, Sut>;

// Draws 0 to 3 ids, as the upper bound of inRange is exclusive. The same id can come up twice, and
// so can ids that are unknown or not present.
std::vector<std::int64_t> SomeItems(const Model& model) {
    const int count = *rc::gen::inRange(0, 4);
    std::vector<std::int64_t> ids;
    for (int i = 0; i < count; ++i) {
        ids.push_back(*rc::gen::elementOf(model.ItemIds()));
    }
    return ids;
}

struct Move final : Command {
    // Has to be declared before source, whose generator reads it. Six times in seven source is the
    // line's own location, so most moves get past that check.
    LineKey line;
    std::int64_t source, target, quantity;
    std::vector<std::int64_t> items;

    explicit Move(const Model& model)
        : line(*rc::gen::elementOf(model.Lines())),
          source(*rc::gen::weightedOneOf<std::int64_t>(
              {{6, rc::gen::just(LocationOf(line))}, {1, rc::gen::elementOf(model.locations)}})),
          target(*rc::gen::weightedOneOf<std::int64_t>(
              {{8, rc::gen::elementOf(model.locations)}, {1, rc::gen::just(kUnknown)}})),
          quantity(*rc::gen::inRange<std::int64_t>(-1, 30)), items(SomeItems(model)) {}

    // The order of the checks is part of what is tested: when a request breaks several rules, the
    // first match here is the code the server must answer.
    std::string Expected(const Model& model) const {
        if (target == kUnknown)
            return "HRVO030";
        if (source == target)
            return "HRVO041";
        if (LocationOf(line) != source)
            return "HRVO043";
        if (quantity < 0)
            return "HRVO044";
        if (quantity == 0 && items.empty())
            return "HRVO042";
        if (quantity > model.quantity.at(line))
            return "HRVO040";
        // The list is walked in request order, so the first bad item decides between the two
        // codes.
        for (const std::int64_t id : items) {
            const auto item = model.items.find(id);
            if (item == model.items.end())
                return "HRVO020";
            if (item->second.line != line || !item->second.present)
                return "HRVO022";
        }
        return "";
    }

    void apply(Model& model) const override {
        // Invalid commands are not discarded: they still run against the server and must leave the
        // model untouched.
        if (!Expected(model).empty()) {
            return;
        }
        const LineKey there = At(line, target);
        // Expected has refused source equal to target and amounts above the stock, so these are
        // two different lines and neither goes below 0.
        model.quantity[line] -= quantity;
        model.quantity[there] += quantity;
        // A line that is new at the target starts without a count, while an existing one keeps its
        // own.
        model.lastCounted.try_emplace(there);
        for (const std::int64_t id : items) {
            model.items[id] = Item{there, true};
        }
    }

    void run(const Model& model, Sut& sut) const override {
        std::vector<std::int64_t> ids = items;
        const ClientAnswer answer = sut.client.Call(
            "HARVOMOVESTOCK", MoveBody(kMe, source, sut.LineId(line), quantity, ids, target));
        RC_ASSERT(answer.code == Expected(model));
        // RapidCheck passes run the state before the command, so the change is applied to a copy
        // before comparing.
        Model next = model;
        apply(next);
        ExpectStoreMatches(sut, next);
    }

    void show(std::ostream& os) const override {
        os << "Move " << quantity << " and " << items.size() << " items of line at "
           << LocationOf(line) << " from " << source << " to " << target;
    }
};

struct Count final : Command {
    LineKey line;
    std::int64_t counted;

    explicit Count(const Model& model)
        : line(*rc::gen::elementOf(model.Lines())),
          counted(*rc::gen::inRange<std::int64_t>(-1, 40)) {}

    std::string Expected() const { return counted < 0 ? "HRVO029" : ""; }

    void apply(Model& model) const override {
        if (!Expected().empty()) {
            return;
        }
        // The count covers loose stock and present items together. Counting 12 with 5 items
        // present leaves a quantity of 7; counting 3 leaves 0, not -2, and the items stay present.
        model.quantity[line] = std::max<std::int64_t>(0, counted - model.Present(line));
        model.lastCounted[line] = counted;
    }

    void run(const Model& model, Sut& sut) const override {
        const ClientAnswer answer = sut.client.Call(
            "HARVOSTOCKCOUNT", StockCountBody(kMe, LocationOf(line), sut.LineId(line), counted));
        RC_ASSERT(answer.code == Expected());
        Model next = model;
        apply(next);
        ExpectStoreMatches(sut, next);
    }

    void show(std::ostream& os) const override {
        os << "Count " << counted << " on line at " << LocationOf(line);
    }
};

struct Correct final : Command {
    LineKey line;
    std::vector<std::int64_t> items;

    explicit Correct(const Model& model)
        : line(*rc::gen::elementOf(model.Lines())), items(SomeItems(model)) {}

    // Neither the item's location nor its presence is checked, because a correction may bring back
    // a missing item or fetch one from another location.
    std::string Expected(const Model& model) const {
        for (const std::int64_t id : items) {
            const auto item = model.items.find(id);
            if (item == model.items.end())
                return "HRVO020";
            if (!SameProduct(item->second.line, line))
                return "HRVO021";
        }
        return "";
    }

    void apply(Model& model) const override {
        if (!Expected(model).empty()) {
            return;
        }
        // Present items of this line that the request does not name become missing, so an empty
        // list marks them all.
        for (auto& [id, item] : model.items) {
            if (item.line == line && item.present &&
                std::find(items.begin(), items.end(), id) == items.end()) {
                item.present = false;
            }
        }
        for (const std::int64_t id : items) {
            Item& item = model.items[id];
            // Expected has matched product, size and grade, leaving only location and customer to
            // differ. An item keeps its own customer: with the line at location 1 for customer 5,
            // an item of customer 6 goes to customer 6's line at location 1.
            const LineKey there = std::get<4>(item.line) == std::get<4>(line)
                                      ? line
                                      : At(item.line, LocationOf(line));
            model.quantity.try_emplace(there, 0);
            model.lastCounted.try_emplace(there);
            item = Item{there, true};
        }
        // Runs after both loops because Present must see the corrected items. With a last count of
        // 10 and items reduced from 4 to 3, the quantity becomes 7. Without a count it stays as it
        // was, and lines that gave up items are not recalculated.
        if (const auto counted = model.lastCounted[line]) {
            model.quantity[line] = std::max<std::int64_t>(0, *counted - model.Present(line));
        }
    }

    void run(const Model& model, Sut& sut) const override {
        const ClientAnswer answer = sut.client.Call(
            "HARVOSTOCKCORRECTION", CorrectionBody(kMe, LocationOf(line), sut.LineId(line), items));
        RC_ASSERT(answer.code == Expected(model));
        Model next = model;
        apply(next);
        ExpectStoreMatches(sut, next);
    }

    void show(std::ostream& os) const override {
        os << "Correct line at " << LocationOf(line) << " with " << items.size() << " items";
    }
};

struct LookUp final : Command {
    LineKey line;
    std::int64_t item;
    bool checkLocation;

    explicit LookUp(const Model& model)
        : line(*rc::gen::elementOf(model.Lines())), item(*rc::gen::elementOf(model.ItemIds())),
          checkLocation(*rc::gen::arbitrary<bool>()) {}

    // A look-up changes no stock, so the model stays as it is and run checks just the answer.
    void apply(Model&) const override {}

    void run(const Model& model, Sut& sut) const override {
        const auto found = model.items.find(item);
        std::string expected;
        if (found == model.items.end()) {
            expected = "HRVO020";
        } else if (!SameProduct(found->second.line, line)) {
            // The product is compared before the location, so an item wrong in both gives HRVO021.
            // Location matters only when checkLocation is set.
            expected = "HRVO021";
        } else if (checkLocation && LocationOf(found->second.line) != LocationOf(line)) {
            expected = "HRVO022";
        }
        // The request names an item by its code, while the model knows its id, so the code is
        // fetched from the database.
        const std::string code =
            found == model.items.end()
                ? "777777"
                : std::to_string(sut.server.Scalar("SELECT code FROM unique_items WHERE id = " +
                                                   std::to_string(item)));
        const ClientAnswer answer = sut.client.Call(
            "HARVOUNIQUESTOCKITEM",
            UniqueItemBody(kMe, LocationOf(line), sut.LineId(line), code, checkLocation ? 1 : 0));
        RC_ASSERT(answer.code == expected);
        if (expected.empty()) {
            RC_ASSERT(ClientAnswer::Int(answer.root.child("UniqueItemLine"), "UID") == item);
        }
    }

    void show(std::ostream& os) const override {
        os << "Look up item " << item << " for line at " << LocationOf(line);
    }
};

class ModelBased : public ::testing::TestWithParam<Engine> {};

TEST_P(ModelBased, RandomOperationSequencesAgreeWithTheModel) {
    const Engine engine = GetParam();
    const bool passed = rc::check("stock follows the model", [engine] {
        // The body runs once per generated case, and a new server each time keeps one sequence's
        // changes out of the next, which shrinking also relies on.
        Sut sut(engine);
        std::vector<std::int64_t> locations;
        for (const char* scan : {"A-01-01", "A-01-02", "A-02-01", "B-01-01", "A-03-01"}) {
            locations.push_back(sut.server.LocationId(scan));
        }
        const Model initial = ReadStore(sut.server, locations);
        // Each command is constructed from the model as it stands at that point in the sequence,
        // so later commands can pick lines that earlier ones created.
        rc::state::check(initial, sut,
                         rc::state::gen::execOneOfWithArgs<Move, Count, Correct, LookUp>());
        RC_ASSERT(sut.server.Violations().empty());
    });
    EXPECT_TRUE(passed);
}

INSTANTIATE_TEST_SUITE_P(Engines, ModelBased, ::testing::ValuesIn(kEngines),
                         [](const auto& info) { return EngineName(info.param); });

} // namespace
} // namespace harvo::server::testing
