#include "server/warehouse/sql_warehouse.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "server/warehouse/request_limits.h"
#include "server/warehouse/service_error.h"
#include "server/warehouse/store_values.h"
#include "server/warehouse/warehouse_database.h"
#include "wire/service_constants.h"

namespace harvo::server {

namespace {

// Pick list states as the pick_lists table stores them.
constexpr std::int64_t kOpen = wire::kPickListOpen;
constexpr std::int64_t kPicking = wire::kPickListPicking;
constexpr std::int64_t kFinished = wire::kPickListFinished;

using Db = WarehouseDatabase;

struct Device {
    std::int64_t id = 0;
    std::int64_t plantId = 0;
};

// The device named by the header, checked against the request's
// MobileDevice_ID. Runs inside the request's transaction, so a device removed
// meanwhile cannot slip through.
// With `hold`, the device's row is held for the rest of the write.
Device Authenticate(Db& db, const DeviceCredentials& credentials, bool hold = false) {
    if (!RequestLimits::IsCode(credentials.plantCode) ||
        !RequestLimits::IsCode(credentials.deviceCode)) {
        throw ServiceError::InvalidUser();
    }
    static constexpr std::string_view sql =
        "SELECT d.id, d.plant_id FROM devices d JOIN plants p "
        "ON p.id = d.plant_id WHERE p.code = $1 AND d.code = $2";
    auto query = hold ? db.PrepareHolding(sql, "d") : db.Prepare(sql);
    query->Bind(1, credentials.plantCode).Bind(2, credentials.deviceCode);
    if (!query->Step()) {
        throw ServiceError::InvalidUser();
    }
    Device device{query->Int(0), query->Int(1)};
    if (credentials.mobileDeviceId && *credentials.mobileDeviceId != device.id) {
        throw ServiceError::InvalidUser();
    }
    return device;
}

// Holds row `id` of the statement's table until the write ends (see
// EngineStatement::LockStockLine for the order writes take them in).
void Lock(Db& db, EngineStatement statement, std::int64_t id) {
    db.Prepare(statement)->Bind(1, id).Run();
}

// The device of a write, held for the whole write: what belongs to one
// device (its pick lists in progress and their lines, count sessions, last
// write) changes only in writes of that device, which so run one at a time.
Device AuthenticateWriter(Db& db, const DeviceCredentials& credentials) {
    return Authenticate(db, credentials, true);
}

// Holds the stock lines `ids` (by ascending id, so two writes cannot wait
// for each other). A unique item changes only while the lines it leaves and
// joins are held, so holding a line also keeps its items.
void LockStockLines(Db& db, std::vector<std::int64_t> ids) {
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    for (const std::int64_t id : ids) {
        Lock(db, EngineStatement::LockStockLine, id);
    }
}

std::int64_t NextTick(Db& db) {
    auto tick = db.Prepare(EngineStatement::NextTick);
    tick->Step();
    return tick->Int(0);
}

void WriteLedger(Db& db, const Device& device, std::string_view operation, std::string_view kind,
                 std::optional<std::int64_t> stockLineId, std::int64_t delta,
                 std::optional<std::int64_t> uniqueItemId = std::nullopt,
                 std::optional<std::int64_t> pickLineId = std::nullopt) {
    db.Prepare("INSERT INTO ledger (device_id, operation, kind, stock_line_id, delta, "
               "unique_item_id, pick_line_id) VALUES ($1, $2, $3, $4, $5, $6, $7)")
        ->Bind(1, device.id)
        .Bind(2, operation)
        .Bind(3, kind)
        .Bind(4, stockLineId)
        .Bind(5, delta)
        .Bind(6, uniqueItemId)
        .Bind(7, pickLineId)
        .Run();
}

// A location of the device's plant, or HRVO030.
void RequireLocation(Db& db, const Device& device, std::int64_t locationId) {
    auto query = db.Prepare("SELECT 1 FROM locations WHERE id = $1 AND plant_id = $2");
    query->Bind(1, locationId).Bind(2, device.plantId);
    if (!query->Step()) {
        throw ServiceError::Refusal(refusal::kUnknownLocation);
    }
}

struct StockLine {
    std::int64_t id = 0;
    std::int64_t locationId = 0;
    std::int64_t productId = 0, sizeId = 0, gradeId = 0, customerId = 0;
    std::int64_t quantity = 0;
    std::optional<std::int64_t> lastCounted;
};

constexpr std::string_view kStockLineColumns =
    "sl.id, sl.location_id, sl.product_id, sl.size_id, sl.grade_id, sl.customer_id, "
    "sl.quantity, sl.last_counted";

// The stock line whose columns start at `first`.
StockLine ReadStockLine(const DatabaseStatement& row, int first = 0) {
    return StockLine{row.Int(first),     row.Int(first + 1),        row.Int(first + 2),
                     row.Int(first + 3), row.Int(first + 4),        row.Int(first + 5),
                     row.Int(first + 6), row.OptionalInt(first + 7)};
}

// A stock line of the device's plant, or nothing; with `hold`, held for the
// rest of the write.
std::optional<StockLine> FindStockLine(Db& db, const Device& device, std::int64_t stockLineId,
                                       bool hold = false) {
    static const std::string sql = "SELECT " + std::string(kStockLineColumns) +
                                   " FROM stock_lines sl JOIN locations l ON l.id = "
                                   "sl.location_id WHERE sl.id = $1 AND l.plant_id = $2";
    auto query = hold ? db.PrepareHolding(sql, "sl") : db.Prepare(sql);
    query->Bind(1, stockLineId).Bind(2, device.plantId);
    if (!query->Step()) {
        return std::nullopt;
    }
    return ReadStockLine(*query);
}

// The line of the same product, size, grade and customer at `locationId`,
// created empty when there is none yet.
StockLine MatchingLineAt(Db& db, const StockLine& like, std::int64_t locationId) {
    static const std::string find =
        "SELECT " + std::string(kStockLineColumns) +
        " FROM stock_lines sl WHERE sl.location_id = $1 AND sl.product_id = $2 AND sl.size_id = "
        "$3 AND sl.grade_id = $4 AND sl.customer_id = $5";
    {
        auto query = db.Prepare(find);
        query->Bind(1, locationId)
            .Bind(2, like.productId)
            .Bind(3, like.sizeId)
            .Bind(4, like.gradeId)
            .Bind(5, like.customerId);
        if (query->Step()) {
            return ReadStockLine(*query);
        }
    }
    // A write beside this one may add the same line first; then that one is
    // taken.
    db.Prepare("INSERT INTO stock_lines (location_id, product_id, size_id, grade_id, "
               "customer_id, quantity) VALUES ($1, $2, $3, $4, $5, 0) ON CONFLICT DO NOTHING")
        ->Bind(1, locationId)
        .Bind(2, like.productId)
        .Bind(3, like.sizeId)
        .Bind(4, like.gradeId)
        .Bind(5, like.customerId)
        .Run();
    auto query = db.Prepare(find);
    query->Bind(1, locationId)
        .Bind(2, like.productId)
        .Bind(3, like.sizeId)
        .Bind(4, like.gradeId)
        .Bind(5, like.customerId);
    if (!query->Step()) {
        throw std::logic_error("a stock line just added is not there");
    }
    return ReadStockLine(*query);
}

void SetQuantity(Db& db, std::int64_t stockLineId, std::int64_t quantity) {
    db.Prepare("UPDATE stock_lines SET quantity = $2 WHERE id = $1")
        ->Bind(1, stockLineId)
        .Bind(2, quantity)
        .Run();
}

std::int64_t PresentItems(Db& db, std::int64_t stockLineId) {
    auto query = db.Prepare("SELECT count(*) FROM unique_items WHERE stock_line_id = $1 AND "
                            "present = 1");
    query->Bind(1, stockLineId);
    query->Step();
    return query->Int(0);
}

std::int64_t MissingItems(Db& db, std::int64_t stockLineId) {
    auto query = db.Prepare("SELECT count(*) FROM unique_items WHERE stock_line_id = $1 AND "
                            "present = 0");
    query->Bind(1, stockLineId);
    query->Step();
    return query->Int(0);
}

struct UniqueItem {
    std::int64_t id = 0;
    std::int64_t code = 0;
    bool present = false;
    StockLine line;
};

// A unique item of the device's plant by its identifier, or nothing.
std::optional<UniqueItem> FindItemById(Db& db, const Device& device, std::int64_t itemId) {
    static const std::string sql =
        "SELECT ui.id, ui.code, ui.present, " + std::string(kStockLineColumns) +
        " FROM unique_items ui JOIN stock_lines sl ON sl.id = ui.stock_line_id JOIN locations l "
        "ON l.id = sl.location_id WHERE ui.id = $1 AND l.plant_id = $2";
    auto query = db.Prepare(sql);
    query->Bind(1, itemId).Bind(2, device.plantId);
    if (!query->Step()) {
        return std::nullopt;
    }
    UniqueItem item;
    item.id = query->Int(0);
    item.code = query->Int(1);
    item.present = query->Int(2) != 0;
    // The stock line columns follow the item's three.
    item.line = ReadStockLine(*query, 3);
    return item;
}

void PlaceItem(Db& db, std::int64_t itemId, std::int64_t stockLineId, bool present) {
    db.Prepare("UPDATE unique_items SET stock_line_id = $2, present = $3 WHERE id = $1")
        ->Bind(1, itemId)
        .Bind(2, stockLineId)
        .Bind(3, std::int64_t{present ? 1 : 0})
        .Run();
}

PickListAnswer PickListCounts(Db& db, std::int64_t pickListId) {
    PickListAnswer answer;
    auto list = db.Prepare("SELECT id, number, status FROM pick_lists WHERE id = $1");
    list->Bind(1, pickListId);
    list->Step();
    answer.PLID = list->Int(0);
    answer.PLNR = list->Int(1);
    answer.SC = static_cast<int>(list->Int(2));
    auto counts = db.Prepare(
        "SELECT count(DISTINCT location_id), count(DISTINCT CASE WHEN done = 0 THEN location_id "
        "END), count(*), count(*) FILTER (WHERE done = 0), coalesce(sum(quantity_to_pick) FILTER "
        "(WHERE done = 0), 0) FROM pick_lines WHERE pick_list_id = $1");
    counts->Bind(1, pickListId);
    counts->Step();
    answer.QLM = counts->Int(0);
    answer.QL = counts->Int(1);
    answer.QPM = counts->Int(2);
    answer.QP = counts->Int(3);
    answer.QPL = counts->Int(4);
    return answer;
}

// Whether the device counted the location after the moment `sinceSeq`: a
// line that must be counted first is picked only after such a count.
bool CountedSince(Db& db, const Device& device, std::int64_t locationId, std::int64_t sinceSeq) {
    auto counted = db.Prepare("SELECT 1 FROM device_location_counts WHERE device_id = $1 AND "
                              "location_id = $2 AND last_count_seq > $3");
    counted->Bind(1, device.id).Bind(2, locationId).Bind(3, sinceSeq);
    return counted->Step();
}

PickLineRecord ReadPickLine(Db& db, const Device& device, std::int64_t lineId) {
    // The query's columns in the order it selects them.
    enum Column : int {
        kPickList,
        kSequence,
        kLocation,
        kLocationScanCode,
        kProductCode,
        kProductDescription,
        kSizeCode,
        kSizeDescription,
        kGradeCode,
        kGradeDescription,
        kCustomerNumber,
        kCustomerName,
        kQuantityToPick,
        kInstructions,
        kCountFirst,
        kHandedOutSeq,
    };
    auto query = db.Prepare(
        "SELECT pl.pick_list_id, pl.sequence, pl.location_id, l.scan_code, p.code, "
        "p.description, z.code, z.description, g.code, g.description, coalesce(c.number, 0), "
        "coalesce(c.name, ''), pl.quantity_to_pick, pl.instructions, pl.count_first, "
        "pl.handed_out_seq FROM pick_lines pl JOIN locations l ON l.id = pl.location_id JOIN "
        "products p ON p.id = pl.product_id JOIN sizes z ON z.id = pl.size_id JOIN grades g ON "
        "g.id = pl.grade_id LEFT JOIN customers c ON c.id = pl.customer_id WHERE pl.id = $1");
    query->Bind(1, lineId);
    query->Step();
    PickLineRecord line;
    line.PLID = query->Int(kPickList);
    line.PS = query->Int(kSequence);
    line.SLID = query->Int(kLocation);
    line.SLUI = query->Text(kLocationScanCode);
    line.PC = query->Text(kProductCode);
    line.PCD = query->Text(kProductDescription);
    line.SC = query->Text(kSizeCode);
    line.SCD = query->Text(kSizeDescription);
    line.GC = query->Text(kGradeCode);
    line.GD = query->Text(kGradeDescription);
    line.CNO = query->Int(kCustomerNumber);
    line.CAN = query->Text(kCustomerName);
    line.QTP = query->Int(kQuantityToPick);
    line.INS = query->Text(kInstructions);
    const bool countFirst = query->Int(kCountFirst) != 0;
    const std::int64_t handedOut = query->OptionalInt(kHandedOutSeq).value_or(0);
    if (countFirst) {
        line.FSC = CountedSince(db, device, line.SLID, handedOut) ? 0 : 1;
    }
    auto modifications = db.Prepare("SELECT sequence, code, description FROM "
                                    "pick_line_modifications WHERE pick_line_id = $1 ORDER BY "
                                    "sequence, id");
    modifications->Bind(1, lineId);
    while (modifications->Step()) {
        line.PLM.push_back(ModificationRecord{lineId, modifications->Int(0), modifications->Text(1),
                                              modifications->Text(2)});
    }
    auto emblems = db.Prepare("SELECT code, description FROM pick_line_emblems WHERE "
                              "pick_line_id = $1 ORDER BY id");
    emblems->Bind(1, lineId);
    while (emblems->Step()) {
        line.PLE.push_back(EmblemRecord{lineId, emblems->Text(0), emblems->Text(1)});
    }
    return line;
}

// Takes a picked quantity off the matching stock line, never below zero; what
// was not there is recorded as a shortfall so that the difference shows up in
// the ledger instead of disappearing.
void TakePicked(Db& db, const Device& device, std::int64_t pickLineId, std::int64_t picked) {
    auto line = db.Prepare("SELECT location_id, product_id, size_id, grade_id, customer_id FROM "
                           "pick_lines WHERE id = $1");
    line->Bind(1, pickLineId);
    line->Step();
    std::optional<std::int64_t> stockLineId;
    std::int64_t available = 0;
    {
        // What is there once no other write can take from it.
        auto stock = db.PrepareHolding("SELECT id, quantity FROM stock_lines WHERE location_id = "
                                       "$1 AND product_id = $2 AND size_id = $3 AND grade_id = $4 "
                                       "AND customer_id = $5",
                                       "stock_lines");
        stock->Bind(1, line->Int(0))
            .Bind(2, line->Int(1))
            .Bind(3, line->Int(2))
            .Bind(4, line->Int(3))
            .Bind(5, line->Int(4));
        if (stock->Step()) {
            stockLineId = stock->Int(0);
            available = stock->Int(1);
        }
    }
    const std::int64_t taken = std::min(available, picked);
    if (taken > 0) {
        SetQuantity(db, *stockLineId, available - taken);
        WriteLedger(db, device, wire::kFunctionPickLineAndQuantity, "pick", stockLineId, -taken,
                    std::nullopt, pickLineId);
    }
    if (picked > taken) {
        WriteLedger(db, device, wire::kFunctionPickLineAndQuantity, "shortfall", stockLineId,
                    taken - picked, std::nullopt, pickLineId);
    }
}

// The device's open count session at the location, opened when there is none.
std::int64_t CountSession(Db& db, const Device& device, std::int64_t locationId) {
    {
        auto open = db.Prepare("SELECT id FROM count_sessions WHERE device_id = $1 AND "
                               "location_id = $2 AND open = 1");
        open->Bind(1, device.id).Bind(2, locationId);
        if (open->Step()) {
            return open->Int(0);
        }
    }
    return db.Prepare("INSERT INTO count_sessions (device_id, location_id) VALUES ($1, $2)")
        ->Bind(1, device.id)
        .Bind(2, locationId)
        .Insert();
}

void NoteCountAt(Db& db, const Device& device, std::int64_t locationId) {
    const std::int64_t tick = NextTick(db);
    db.Prepare("INSERT INTO device_location_counts (device_id, location_id, last_count_seq) "
               "VALUES ($1, $2, $3) ON CONFLICT (device_id, location_id) DO UPDATE SET "
               "last_count_seq = excluded.last_count_seq")
        ->Bind(1, device.id)
        .Bind(2, locationId)
        .Bind(3, tick)
        .Run();
}

// Sets a line's non-unique quantity, writing the change to the ledger.
void AdjustQuantity(Db& db, const Device& device, std::string_view operation, std::string_view kind,
                    const StockLine& line, std::int64_t quantity) {
    if (quantity == line.quantity) {
        return;
    }
    SetQuantity(db, line.id, quantity);
    WriteLedger(db, device, operation, kind, line.id, quantity - line.quantity);
}

// Keeps a request and its answer as the device's last write, in the caller's
// transaction; returns the record's serial.
std::int64_t SaveLastWrite(Db& db, const Device& device, std::string_view function,
                           std::string_view request, std::string_view answer, std::int64_t atMs) {
    const std::int64_t serial = NextTick(db);
    db.Prepare(EngineStatement::SaveLastWrite)
        ->Bind(1, device.id)
        .Bind(2, function)
        .Bind(3, request)
        .Bind(4, answer)
        .Bind(5, atMs)
        .Bind(6, serial)
        .Run();
    return serial;
}

// Saves the record of a write that succeeded, when it is to be kept.
void KeepLastWrite(Db& db, const Device& device, LastWrite* last, std::string_view answer) {
    if (last) {
        last->serial = SaveLastWrite(db, device, last->function, last->request, answer, last->atMs);
    }
}

SettingsAnswer ReadSettings(Db& db, const DeviceCredentials& credentials) {
    const Device device = Authenticate(db, credentials);
    SettingsAnswer answer;
    answer.MDID = device.id;
    {
        auto query = db.Prepare("SELECT p.uses_areas, coalesce(d.default_stockroom_id, -1), "
                                "d.default_area_code, p.id, p.name, p.street, p.city, p.zip, "
                                "p.state FROM devices d JOIN plants p ON p.id = d.plant_id WHERE "
                                "d.id = $1");
        query->Bind(1, device.id);
        query->Step();
        answer.USLA = static_cast<int>(query->Int(0));
        answer.SRID = query->Int(1);
        answer.AREA = query->Text(2);
        answer.plant = PlantRecord{query->Int(3),  query->Text(4), query->Text(5),
                                   query->Text(6), query->Text(7), query->Text(8)};
    }
    {
        auto query = db.Prepare("SELECT id, code, description, has_areas FROM stockrooms WHERE "
                                "plant_id = $1 ORDER BY code COLLATE \"C\", id");
        query->Bind(1, device.plantId);
        while (query->Step()) {
            answer.stockrooms.push_back(StockroomRecord{
                query->Int(0), query->Text(1), query->Text(2), query->Int(3) != 0 ? 1 : 0});
        }
    }
    {
        auto query = db.Prepare("SELECT s.id, s.code, a.code FROM areas a JOIN stockrooms s ON "
                                "s.id = a.stockroom_id WHERE s.plant_id = $1 ORDER BY s.code "
                                "COLLATE \"C\", s.id, a.code COLLATE \"C\"");
        query->Bind(1, device.plantId);
        while (query->Step()) {
            answer.areas.push_back(
                StockRoomAreaRecord{query->Int(0), query->Text(1), query->Text(2)});
        }
    }
    return answer;
}

// The first open list of the stockroom (and area) the device may take,
// held. A list another device takes meanwhile is passed over once its row is
// held and read again, and the next one is taken instead.
std::int64_t HeldOpenList(Db& db, const Device& device, std::int64_t stockroomId,
                          std::optional<std::int64_t> areaId) {
    auto open = db.PrepareHolding("SELECT id FROM pick_lists WHERE stockroom_id = $1 AND (CAST($2 "
                                  "AS bigint) IS NULL OR area_id = $2) AND status = $4 AND "
                                  "(device_id IS NULL OR device_id = $3) ORDER BY number, id "
                                  "LIMIT 1",
                                  "pick_lists");
    open->Bind(1, stockroomId).Bind(2, areaId).Bind(3, device.id).Bind(4, kOpen);
    if (!open->Step()) {
        throw ServiceError::Refusal(refusal::kNoPickList);
    }
    return open->Int(0);
}

PickListAnswer TakeList(Db& db, const DeviceCredentials& credentials,
                        const PickListRequest& request) {
    const Device device = AuthenticateWriter(db, credentials);
    bool hasAreas = false;
    {
        auto stockroom =
            db.Prepare("SELECT has_areas FROM stockrooms WHERE id = $1 AND plant_id = $2");
        stockroom->Bind(1, request.stockroomId).Bind(2, device.plantId);
        if (!stockroom->Step()) {
            throw ServiceError::Refusal(refusal::kNoPickList);
        }
        hasAreas = stockroom->Int(0) != 0;
    }
    std::optional<std::int64_t> areaId;
    if (request.areaCode && !RequestLimits::IsCode(*request.areaCode)) {
        throw ServiceError::Refusal(refusal::kNoPickList);
    }
    if (request.areaCode && hasAreas) {
        auto area = db.Prepare("SELECT id FROM areas WHERE stockroom_id = $1 AND code = $2");
        area->Bind(1, request.stockroomId).Bind(2, *request.areaCode);
        if (!area->Step()) {
            throw ServiceError::Refusal(refusal::kNoPickList);
        }
        areaId = area->Int(0);
    }
    std::optional<std::int64_t> listId;
    {
        auto inProgress = db.Prepare("SELECT id FROM pick_lists WHERE stockroom_id = $1 AND "
                                     "(CAST($2 AS bigint) IS NULL OR area_id = $2) AND status = "
                                     "$4 AND device_id = $3 ORDER BY number, id LIMIT 1");
        inProgress->Bind(1, request.stockroomId)
            .Bind(2, areaId)
            .Bind(3, device.id)
            .Bind(4, kPicking);
        if (inProgress->Step()) {
            listId = inProgress->Int(0);
        }
    }
    if (!listId) {
        listId = HeldOpenList(db, device, request.stockroomId, areaId);
        db.Prepare("UPDATE pick_lists SET status = $3, device_id = $2 WHERE id = $1")
            ->Bind(1, *listId)
            .Bind(2, device.id)
            .Bind(3, kPicking)
            .Run();
    }
    return PickListCounts(db, *listId);
}

PickLineAnswer ConfirmLine(Db& db, const DeviceCredentials& credentials,
                           const PickLineRequest& request, LastWrite* last) {
    const Device device = AuthenticateWriter(db, credentials);
    std::int64_t listId = 0;
    std::int64_t status = 0;
    {
        auto list = request.pickListId
                        ? db.Prepare("SELECT pl.id, pl.status, pl.device_id FROM pick_lists pl "
                                     "JOIN stockrooms s ON s.id = pl.stockroom_id WHERE pl.id = "
                                     "$1 AND s.plant_id = $2")
                        : db.Prepare("SELECT pl.id, pl.status, pl.device_id FROM pick_lists pl "
                                     "WHERE pl.device_id = $1 AND pl.status = $2 ORDER BY "
                                     "pl.number, pl.id LIMIT 1");
        if (request.pickListId) {
            list->Bind(1, *request.pickListId).Bind(2, device.plantId);
        } else {
            list->Bind(1, device.id).Bind(2, kPicking);
        }
        if (!list->Step() || list->OptionalInt(2) != device.id || list->Int(1) == kOpen) {
            throw ServiceError::Refusal(refusal::kPickListNotAssigned);
        }
        listId = list->Int(0);
        status = list->Int(1);
    }
    if (request.picked) {
        const PickedLine& picked = *request.picked;
        auto line = db.Prepare("SELECT id, location_id, quantity_to_pick, done, count_first, "
                               "handed_out_seq FROM pick_lines WHERE pick_list_id = $1 AND "
                               "sequence = $2");
        line->Bind(1, listId).Bind(2, picked.pickingSequence);
        if (!line->Step() || line->Int(1) != picked.locationId) {
            throw ServiceError::Refusal(refusal::kPickLineNotOnList);
        }
        const std::int64_t lineId = line->Int(0);
        const std::int64_t toPick = line->Int(2);
        const bool done = line->Int(3) != 0;
        // A confirmation repeated after a lost answer finds its line done and
        // changes nothing; the device just receives the next line again.
        if (!done) {
            if (!RequestLimits::IsQuantity(picked.quantity) || picked.quantity > toPick) {
                throw ServiceError::Refusal(refusal::kPickedQuantityOutOfRange);
            }
            if (line->Int(4) != 0 && !CountedSince(db, device, picked.locationId,
                                                   line->OptionalInt(5).value_or(0))) {
                throw ServiceError::Refusal(refusal::kPickLineNotCounted);
            }
            db.Prepare("UPDATE pick_lines SET quantity_picked = $2, done = 1 WHERE id = $1")
                ->Bind(1, lineId)
                .Bind(2, picked.quantity)
                .Run();
            TakePicked(db, device, lineId, picked.quantity);
        }
    }
    PickLineAnswer answer;
    answer.pickListId = listId;
    std::optional<std::int64_t> nextLineId;
    {
        auto next = db.Prepare("SELECT id, handed_out_seq FROM pick_lines WHERE pick_list_id = "
                               "$1 AND done = 0 ORDER BY sequence LIMIT 1");
        next->Bind(1, listId);
        if (next->Step()) {
            nextLineId = next->Int(0);
            if (next->IsNull(1)) {
                const std::int64_t tick = NextTick(db);
                db.Prepare("UPDATE pick_lines SET handed_out_seq = $2 WHERE id = $1")
                    ->Bind(1, *nextLineId)
                    .Bind(2, tick)
                    .Run();
            }
        }
    }
    if (nextLineId) {
        answer.line = ReadPickLine(db, device, *nextLineId);
        answer.statusCode = wire::kPickListPicking;
    } else {
        if (status != kFinished) {
            db.Prepare("UPDATE pick_lists SET status = $2 WHERE id = $1")
                ->Bind(1, listId)
                .Bind(2, kFinished)
                .Run();
        }
        answer.statusCode = wire::kPickListFinished;
    }
    if (last) {
        KeepLastWrite(db, device, last, last->pickAnswer(answer));
    }
    return answer;
}

UniqueItemAnswer FindItem(Db& db, const DeviceCredentials& credentials,
                          const UniqueItemRequest& request) {
    const Device device = Authenticate(db, credentials);
    // Item codes are numbers; a scan that is not one names no item.
    std::int64_t code = 0;
    const std::string& text = request.code;
    const auto parsed = std::from_chars(text.data(), text.data() + text.size(), code);
    if (text.empty() || !RequestLimits::IsCode(text) || parsed.ec != std::errc() ||
        parsed.ptr != text.data() + text.size()) {
        throw ServiceError::Refusal(refusal::kUnknownUniqueItem);
    }
    std::int64_t itemId = 0;
    {
        auto query = db.Prepare("SELECT ui.id FROM unique_items ui JOIN stock_lines sl ON sl.id "
                                "= ui.stock_line_id JOIN locations l ON l.id = sl.location_id "
                                "WHERE ui.code = $1 AND l.plant_id = $2");
        query->Bind(1, code).Bind(2, device.plantId);
        if (!query->Step()) {
            throw ServiceError::Refusal(refusal::kUnknownUniqueItem);
        }
        itemId = query->Int(0);
    }
    const UniqueItem item = *FindItemById(db, device, itemId);
    const auto line = FindStockLine(db, device, request.stockLineId);
    if (!line || line->productId != item.line.productId || line->sizeId != item.line.sizeId ||
        line->gradeId != item.line.gradeId) {
        throw ServiceError::Refusal(refusal::kItemOfAnotherProduct);
    }
    if (request.checkLocation && item.line.locationId != request.locationId) {
        throw ServiceError::Refusal(refusal::kItemNotAtLocation);
    }
    return UniqueItemAnswer{item.id, item.code};
}

LocationAnswer FindPlace(Db& db, const DeviceCredentials& credentials,
                         const LocationRequest& request) {
    const Device device = Authenticate(db, credentials);
    if (!RequestLimits::IsCode(request.scanCode)) {
        throw ServiceError::Refusal(refusal::kUnknownLocation);
    }
    // Scan codes are unique in a plant, so without a chosen stockroom (-1) the
    // code alone names the location.
    auto query = db.Prepare("SELECT l.id, coalesce(a.code, ''), l.row_code, l.location_code, "
                            "l.sequence, l.last_delivery FROM locations l LEFT JOIN areas a ON "
                            "a.id = l.area_id WHERE l.plant_id = $1 AND l.scan_code = $2 AND ($3 "
                            "= -1 OR l.stockroom_id = $3)");
    query->Bind(1, device.plantId).Bind(2, request.scanCode).Bind(3, request.stockroomId);
    if (!query->Step()) {
        throw ServiceError::Refusal(refusal::kUnknownLocation);
    }
    LocationAnswer answer;
    answer.SLID = query->Int(0);
    answer.AC = query->Text(1);
    answer.RC = query->Text(2);
    answer.LC = query->Text(3);
    answer.PS = query->Int(4);
    if (!query->IsNull(5)) {
        answer.lastDelivery = query->Text(5);
    }
    return answer;
}

std::optional<CountLineRecord> NextToCount(Db& db, const DeviceCredentials& credentials,
                                           std::int64_t locationId) {
    const Device device = AuthenticateWriter(db, credentials);
    RequireLocation(db, device, locationId);
    const std::int64_t session = CountSession(db, device, locationId);
    // The query's columns in the order it selects them.
    enum Column : int {
        kStockLine,
        kLocationScanCode,
        kAreaCode,
        kRowCode,
        kLocationCode,
        kProductCode,
        kProductDescription,
        kSizeCode,
        kSizeDescription,
        kGradeCode,
        kGradeDescription,
        kCustomerNumber,
        kCustomerName,
        kQuantity,
        kLastCounted,
    };
    auto query = db.Prepare(
        "SELECT sl.id, l.scan_code, coalesce(a.code, ''), l.row_code, l.location_code, p.code, "
        "p.description, z.code, z.description, g.code, g.description, coalesce(c.number, 0), "
        "coalesce(c.name, ''), sl.quantity, coalesce(sl.last_counted, 0) FROM stock_lines sl "
        "JOIN locations l ON l.id = sl.location_id LEFT JOIN areas a ON a.id = l.area_id JOIN "
        "products p ON p.id = sl.product_id JOIN sizes z ON z.id = sl.size_id JOIN grades g ON "
        "g.id = sl.grade_id LEFT JOIN customers c ON c.id = sl.customer_id WHERE "
        "sl.location_id = $1 AND sl.id NOT IN (SELECT stock_line_id FROM count_session_lines "
        "WHERE session_id = $2) ORDER BY p.code COLLATE \"C\", z.code COLLATE \"C\", g.code "
        "COLLATE \"C\", coalesce(c.number, 0), sl.id LIMIT 1");
    query->Bind(1, locationId).Bind(2, session);
    if (!query->Step()) {
        // Every line is counted: the session ends, and the location counts as
        // counted by this device.
        db.Prepare("UPDATE count_sessions SET open = 0 WHERE id = $1")->Bind(1, session).Run();
        NoteCountAt(db, device, locationId);
        return std::nullopt;
    }
    CountLineRecord line;
    line.SRG = query->Int(kStockLine);
    line.SLUI = query->Text(kLocationScanCode);
    line.AC = query->Text(kAreaCode);
    line.RC = query->Text(kRowCode);
    line.LC = query->Text(kLocationCode);
    line.PC = query->Text(kProductCode);
    line.PCD = query->Text(kProductDescription);
    line.SC = query->Text(kSizeCode);
    line.SCD = query->Text(kSizeDescription);
    line.GC = query->Text(kGradeCode);
    line.GD = query->Text(kGradeDescription);
    line.CNO = query->Int(kCustomerNumber);
    line.CAN = query->Text(kCustomerName);
    line.QNU = query->Int(kQuantity);
    line.QTC = query->Int(kLastCounted);
    line.QUN = PresentItems(db, line.SRG);
    line.QUM = MissingItems(db, line.SRG);
    line.QTE = CheckedSum(line.QNU, line.QUN);
    return line;
}

void Count(Db& db, const DeviceCredentials& credentials, const StockCountRequest& request,
           LastWrite* last) {
    const Device device = AuthenticateWriter(db, credentials);
    RequireLocation(db, device, request.locationId);
    if (!request.counted) {
        KeepLastWrite(db, device, last, last ? last->answer : "");
        return;
    }
    const CountedLine& counted = *request.counted;
    // The line as it is once held: its quantity and items are what the count
    // replaces.
    const auto line = FindStockLine(db, device, counted.stockLineId, true);
    if (!line || line->locationId != request.locationId ||
        counted.locationId != request.locationId) {
        throw ServiceError::Refusal(refusal::kStockLineNotAtSource);
    }
    if (!RequestLimits::IsQuantity(counted.quantity)) {
        throw ServiceError::Refusal(refusal::kCountedQuantityOutOfRange);
    }
    const std::int64_t session = CountSession(db, device, request.locationId);
    db.Prepare("INSERT INTO count_session_lines (session_id, stock_line_id, quantity_counted) "
               "VALUES ($1, $2, $3) ON CONFLICT (session_id, stock_line_id) DO UPDATE SET "
               "quantity_counted = excluded.quantity_counted")
        ->Bind(1, session)
        .Bind(2, line->id)
        .Bind(3, counted.quantity)
        .Run();
    const std::int64_t present = PresentItems(db, line->id);
    AdjustQuantity(db, device, wire::kFunctionStockCount, "count", *line,
                   std::max<std::int64_t>(0, counted.quantity - present));
    db.Prepare("UPDATE stock_lines SET last_counted = $2 WHERE id = $1")
        ->Bind(1, line->id)
        .Bind(2, counted.quantity)
        .Run();
    NoteCountAt(db, device, request.locationId);
    KeepLastWrite(db, device, last, last ? last->answer : "");
}

void Correct(Db& db, const DeviceCredentials& credentials, const CorrectionRequest& request,
             LastWrite* last) {
    const Device device = AuthenticateWriter(db, credentials);
    RequireLocation(db, device, request.locationId);
    const std::vector<std::int64_t> scanned = Distinct(request.uniqueItemIds);
    // The line counted and every line a scanned item lies on are held, then
    // read again: an item may have moved before its line was held, and then
    // its new line is held too.
    std::vector<std::int64_t> held;
    while (FindStockLine(db, device, request.stockLineId)) {
        std::vector<std::int64_t> lines{request.stockLineId};
        for (const std::int64_t id : scanned) {
            if (const auto item = FindItemById(db, device, id)) {
                lines.push_back(item->line.id);
            }
        }
        std::erase_if(lines, [&](std::int64_t id) {
            return std::find(held.begin(), held.end(), id) != held.end();
        });
        if (lines.empty()) {
            break;
        }
        LockStockLines(db, lines);
        held.insert(held.end(), lines.begin(), lines.end());
    }
    const auto line = FindStockLine(db, device, request.stockLineId);
    if (!line || line->locationId != request.locationId) {
        throw ServiceError::Refusal(refusal::kStockLineNotAtSource);
    }
    std::vector<UniqueItem> items;
    for (const std::int64_t id : scanned) {
        auto item = FindItemById(db, device, id);
        if (!item) {
            throw ServiceError::Refusal(refusal::kUnknownUniqueItem);
        }
        if (item->line.productId != line->productId || item->line.sizeId != line->sizeId ||
            item->line.gradeId != line->gradeId) {
            throw ServiceError::Refusal(refusal::kItemOfAnotherProduct);
        }
        items.push_back(*item);
    }
    constexpr std::string_view operation = wire::kFunctionStockCorrection;
    // Items of the line that were not scanned are no longer there.
    {
        std::vector<std::int64_t> gone;
        auto present = db.Prepare("SELECT id FROM unique_items WHERE stock_line_id = $1 AND "
                                  "present = 1");
        present->Bind(1, line->id);
        while (present->Step()) {
            const std::int64_t id = present->Int(0);
            if (std::find(scanned.begin(), scanned.end(), id) == scanned.end()) {
                gone.push_back(id);
            }
        }
        for (const std::int64_t id : gone) {
            PlaceItem(db, id, line->id, false);
            WriteLedger(db, device, operation, "missing", line->id, -1, id);
        }
    }
    // Scanned items lie here now, whatever the store believed before.
    for (const UniqueItem& item : items) {
        const StockLine target = item.line.customerId == line->customerId
                                     ? *line
                                     : MatchingLineAt(db, item.line, request.locationId);
        if (item.line.id == target.id && item.present) {
            continue;
        }
        Lock(db, EngineStatement::LockStockLine, target.id);
        if (item.present) {
            WriteLedger(db, device, operation, "item-out", item.line.id, -1, item.id);
        }
        PlaceItem(db, item.id, target.id, true);
        WriteLedger(db, device, operation, item.present ? "item-in" : "found", target.id, 1,
                    item.id);
    }
    if (line->lastCounted) {
        const std::int64_t present = PresentItems(db, line->id);
        AdjustQuantity(db, device, operation, "correction", *line,
                       std::max<std::int64_t>(0, *line->lastCounted - present));
    }
    KeepLastWrite(db, device, last, last ? last->answer : "");
}

StockedItemsAnswer ItemsAt(Db& db, const DeviceCredentials& credentials, std::int64_t locationId) {
    const Device device = Authenticate(db, credentials);
    StockedItemsAnswer answer;
    {
        auto location = db.Prepare("SELECT coalesce(a.code, ''), l.row_code, l.location_code, "
                                   "l.scan_code FROM locations l LEFT JOIN areas a ON a.id = "
                                   "l.area_id WHERE l.id = $1 AND l.plant_id = $2");
        location->Bind(1, locationId).Bind(2, device.plantId);
        if (!location->Step()) {
            throw ServiceError::Refusal(refusal::kUnknownLocation);
        }
        answer.AreaCode = location->Text(0);
        answer.RowCode = location->Text(1);
        answer.LocationCode = location->Text(2);
        answer.StockroomLocationUnique_ID = location->Text(3);
    }
    // The lines with stock or an item present.
    auto query = db.Prepare(
        "SELECT sl.id, p.code, p.description, z.code, z.description, g.code, g.description, "
        "coalesce(c.number, 0), coalesce(c.name, ''), coalesce(c.order_reference, ''), (SELECT "
        "count(*) FROM unique_items ui WHERE ui.stock_line_id = sl.id AND ui.present = 1), "
        "(SELECT count(*) FROM unique_items ui WHERE ui.stock_line_id = sl.id AND ui.present = "
        "0), sl.quantity FROM stock_lines sl JOIN products p ON p.id = sl.product_id JOIN sizes "
        "z ON z.id = sl.size_id JOIN grades g ON g.id = sl.grade_id LEFT JOIN customers c ON "
        "c.id = sl.customer_id WHERE sl.location_id = $1 AND (sl.quantity > 0 OR EXISTS (SELECT "
        "1 FROM unique_items ui WHERE ui.stock_line_id = sl.id AND ui.present = 1)) ORDER BY "
        "p.code COLLATE \"C\", z.code COLLATE \"C\", g.code COLLATE \"C\", coalesce(c.number, "
        "0), sl.id");
    query->Bind(1, locationId);
    while (query->Step()) {
        MoveItemRecord item;
        item.SRG = query->Int(0);
        item.PC = query->Text(1);
        item.PCD = query->Text(2);
        item.SC = query->Text(3);
        item.SCD = query->Text(4);
        item.GC = query->Text(5);
        item.GD = query->Text(6);
        item.CNO = query->Int(7);
        item.CAN = query->Text(8);
        item.CUO = query->Text(9);
        item.QUN = query->Int(10);
        item.QUM = query->Int(11);
        item.QNU = query->Int(12);
        item.QUC = CheckedSum(item.QNU, item.QUN);
        answer.lines.push_back(std::move(item));
    }
    return answer;
}

void Move(Db& db, const DeviceCredentials& credentials, const MoveRequest& request,
          LastWrite* last) {
    const Device device = AuthenticateWriter(db, credentials);
    RequireLocation(db, device, request.sourceLocationId);
    RequireLocation(db, device, request.targetLocationId);
    if (request.sourceLocationId == request.targetLocationId) {
        throw ServiceError::Refusal(refusal::kSameLocation);
    }
    const auto found = FindStockLine(db, device, request.stockLineId);
    if (!found || found->locationId != request.sourceLocationId) {
        throw ServiceError::Refusal(refusal::kStockLineNotAtSource);
    }
    if (request.quantity < 0) {
        throw ServiceError::Refusal(refusal::kMovedQuantityNegative);
    }
    const std::vector<std::int64_t> itemIds = Distinct(request.uniqueItemIds);
    if (request.quantity == 0 && itemIds.empty()) {
        throw ServiceError::Refusal(refusal::kNothingToMove);
    }
    // Both lines held, then read as they are now (a refusal below rolls back
    // a target line added here).
    const std::int64_t targetId = MatchingLineAt(db, *found, request.targetLocationId).id;
    LockStockLines(db, {found->id, targetId});
    const auto source = FindStockLine(db, device, found->id);
    const auto target = FindStockLine(db, device, targetId);
    if (request.quantity > source->quantity || request.quantity > RequestLimits::kMaxQuantity) {
        throw ServiceError::Refusal(refusal::kQuantityLargerThanStock);
    }
    for (const std::int64_t id : itemIds) {
        const auto item = FindItemById(db, device, id);
        if (!item) {
            throw ServiceError::Refusal(refusal::kUnknownUniqueItem);
        }
        if (item->line.id != source->id || !item->present) {
            throw ServiceError::Refusal(refusal::kItemNotAtLocation);
        }
    }
    constexpr std::string_view operation = wire::kFunctionMoveStock;
    if (request.quantity > 0) {
        SetQuantity(db, source->id, source->quantity - request.quantity);
        SetQuantity(db, target->id, CheckedSum(target->quantity, request.quantity));
        WriteLedger(db, device, operation, "move-out", source->id, -request.quantity);
        WriteLedger(db, device, operation, "move-in", target->id, request.quantity);
    }
    for (const std::int64_t id : itemIds) {
        PlaceItem(db, id, target->id, true);
        WriteLedger(db, device, operation, "move-out", source->id, -1, id);
        WriteLedger(db, device, operation, "move-in", target->id, 1, id);
    }
    KeepLastWrite(db, device, last, last ? last->answer : "");
}

std::optional<std::pair<std::string, std::int64_t>>
Repeat(Db& db, const DeviceCredentials& credentials, std::string_view function,
       std::string_view request, std::int64_t notBeforeMs) {
    const Device device = AuthenticateWriter(db, credentials);
    auto query = db.Prepare(EngineStatement::RepeatableWrite);
    query->Bind(1, device.id).Bind(2, function).Bind(3, request).Bind(4, notBeforeMs);
    if (!query->Step()) {
        return std::nullopt;
    }
    std::pair<std::string, std::int64_t> answer{query->Text(0), query->Int(1)};
    WriteLedger(db, device, function, "repeat", std::nullopt, 0);
    // The answer goes out again: its delivery is open once more.
    db.Prepare(EngineStatement::ReopenDelivery)->Bind(1, device.id).Run();
    return answer;
}

} // namespace

template <typename Result, typename Body>
Result SqlWarehouse::In(Access access, Body&& body) {
    // Set by the attempt that commits; an engine that runs the work again
    // replaces what an earlier attempt left.
    std::optional<Result> result;
    Run(access, [&](WarehouseDatabase& db) { result.emplace(body(db)); });
    return std::move(*result);
}

SettingsAnswer SqlWarehouse::Settings(const DeviceCredentials& device) {
    return In<SettingsAnswer>(Access::Read, [&](Db& db) { return ReadSettings(db, device); });
}

PickListAnswer SqlWarehouse::TakePickList(const DeviceCredentials& device,
                                          const PickListRequest& request) {
    return In<PickListAnswer>(Access::Write, [&](Db& db) { return TakeList(db, device, request); });
}

PickLineAnswer SqlWarehouse::PickLine(const DeviceCredentials& device,
                                      const PickLineRequest& request, LastWrite* last) {
    return In<PickLineAnswer>(Access::Remember,
                              [&](Db& db) { return ConfirmLine(db, device, request, last); });
}

UniqueItemAnswer SqlWarehouse::FindUniqueItem(const DeviceCredentials& device,
                                              const UniqueItemRequest& request) {
    return In<UniqueItemAnswer>(Access::Read,
                                [&](Db& db) { return FindItem(db, device, request); });
}

LocationAnswer SqlWarehouse::FindLocation(const DeviceCredentials& device,
                                          const LocationRequest& request) {
    return In<LocationAnswer>(Access::Read, [&](Db& db) { return FindPlace(db, device, request); });
}

std::optional<CountLineRecord> SqlWarehouse::NextCountLine(const DeviceCredentials& device,
                                                           std::int64_t locationId) {
    return In<std::optional<CountLineRecord>>(
        Access::Write, [&](Db& db) { return NextToCount(db, device, locationId); });
}

void SqlWarehouse::StockCount(const DeviceCredentials& device, const StockCountRequest& request,
                              LastWrite* last) {
    Run(Access::Remember, [&](Db& db) { Count(db, device, request, last); });
}

void SqlWarehouse::StockCorrection(const DeviceCredentials& device,
                                   const CorrectionRequest& request, LastWrite* last) {
    Run(Access::Remember, [&](Db& db) { Correct(db, device, request, last); });
}

StockedItemsAnswer SqlWarehouse::StockedItems(const DeviceCredentials& device,
                                              std::int64_t locationId) {
    return In<StockedItemsAnswer>(Access::Read,
                                  [&](Db& db) { return ItemsAt(db, device, locationId); });
}

void SqlWarehouse::MoveStock(const DeviceCredentials& device, const MoveRequest& request,
                             LastWrite* last) {
    Run(Access::Remember, [&](Db& db) { Move(db, device, request, last); });
}

std::optional<std::pair<std::string, std::int64_t>>
SqlWarehouse::RepeatedAnswer(const DeviceCredentials& device, std::string_view function,
                             std::string_view request, std::int64_t notBeforeMs) {
    return In<std::optional<std::pair<std::string, std::int64_t>>>(Access::Remember, [&](Db& db) {
        return Repeat(db, device, function, request, notBeforeMs);
    });
}

std::optional<std::int64_t>
SqlWarehouse::RememberAnswer(const DeviceCredentials& credentials, std::string_view function,
                             std::string_view request, std::string_view answer, std::int64_t atMs) {
    return In<std::optional<std::int64_t>>(Access::Remember, [&](Db& db) {
        const Device device = AuthenticateWriter(db, credentials);
        return std::optional<std::int64_t>(
            SaveLastWrite(db, device, function, request, answer, atMs));
    });
}

void SqlWarehouse::MarkDelivered(const DeviceCredentials& credentials, std::int64_t serial) {
    RunDetached(Access::Write, [credentials, serial](Db& db) {
        const Device device = Authenticate(db, credentials);
        db.Prepare("UPDATE last_writes SET delivered = 1 WHERE device_id = $1 AND serial = $2 AND "
                   "delivered = -1")
            ->Bind(1, device.id)
            .Bind(2, serial)
            .Run();
    });
}

void SqlWarehouse::MarkUndelivered(const DeviceCredentials& credentials, std::int64_t serial) {
    Run(Access::Write, [&](Db& db) {
        const Device device = Authenticate(db, credentials);
        db.Prepare("UPDATE last_writes SET delivered = 0 WHERE device_id = $1 AND serial = $2")
            ->Bind(1, device.id)
            .Bind(2, serial)
            .Run();
    });
}

void SqlWarehouse::MarkOpenDeliveriesLost() {
    Run(Access::Write, [](Db& db) { db.Prepare(EngineStatement::LoseOpenDeliveries)->Run(); });
}

void SqlWarehouse::NoteSeen(const DeviceCredentials& device) {
    Run(Access::Write, [&](Db& db) {
        db.Prepare(EngineStatement::NoteSeen)
            ->Bind(1, device.plantCode)
            .Bind(2, device.deviceCode)
            .Run();
    });
}

} // namespace harvo::server
