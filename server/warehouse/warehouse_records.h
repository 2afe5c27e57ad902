/*
 * Carries one request's data between the service and the store as plain value structs without
 * methods. The request structs go into the calls of WarehouseStore and the answer structs come
 * out, while the record structs are rows nested in an answer or returned by themselves. Everything
 * is held by value, so an answer stays valid after the transaction that filled it has ended. A
 * std::optional marks a value that can be absent, which is not the same as zero or an empty
 * string.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What the store takes from a request and gives back for an answer, one struct
// per document part. Field names are the names of the wire documents.
namespace harvo::server {

// Who sends a request: the header's plant code (customer) and device code (web
// user), and the request's MobileDevice_ID where the request carries one.
struct DeviceCredentials {
    // Plant codes are unique in the whole warehouse but device codes only within their plant, so
    // it takes both to name one device: a device code 7 may exist in two plants.
    std::string plantCode;
    std::string deviceCode;
    std::optional<std::int64_t> mobileDeviceId;
};

struct PlantRecord {
    std::int64_t PID = 0;
    std::string PN, S, C, ZIP, ST;
};

struct StockroomRecord {
    std::int64_t SRIDS = 0;
    std::string SRC, PDD;
    int PLPA = 0;
};

struct StockRoomAreaRecord {
    std::int64_t SRIDS = 0;
    std::string SRC, ARCD;
};

struct SettingsAnswer {
    int USLA = 0;
    std::int64_t SRID = -1;
    std::string AREA;
    std::int64_t MDID = 0;
    PlantRecord plant;
    std::vector<StockroomRecord> stockrooms;
    std::vector<StockRoomAreaRecord> areas;
};

struct PickListRequest {
    std::int64_t stockroomId = -1;
    std::optional<std::string> areaCode;
};

struct PickListAnswer {
    std::int64_t PLID = 0, PLNR = 0;
    std::int64_t QLM = 0, QPM = 0, QL = 0, QP = 0, QPL = 0;
    int SC = 10;
};

// A sequence number is unique only within its pick list, so this names a line only together with
// the pickListId of the request around it.
struct PickedLine {
    std::int64_t pickingSequence = 0;
    std::int64_t locationId = 0;
    std::int64_t quantity = 0;
};

struct PickLineRequest {
    std::optional<std::int64_t> pickListId;
    // Absent when the device has nothing to record and only wants the next line.
    std::optional<PickedLine> picked;
};

struct ModificationRecord {
    std::int64_t WOLID = 0, MS = 0;
    std::string MC, MD;
};

struct EmblemRecord {
    std::int64_t WOLID = 0;
    std::string EC, ED;
};

struct PickLineRecord {
    std::int64_t PLID = 0, PS = 0, SLID = 0;
    std::string SLUI, PC, PCD, SC, SCD, GC, GD;
    std::int64_t CNO = 0;
    std::string CAN;
    std::int64_t QTP = 0;
    std::string INS;
    int FSC = 0;
    std::vector<ModificationRecord> PLM;
    std::vector<EmblemRecord> PLE;
};

struct PickLineAnswer {
    std::int64_t pickListId = 0;
    // Empty when no open line is left to hand out.
    std::optional<PickLineRecord> line;
    int statusCode = 20;
};

struct UniqueItemRequest {
    std::int64_t locationId = -1;
    std::int64_t stockLineId = -1;
    std::string code;
    bool checkLocation = false;
};

struct UniqueItemAnswer {
    std::int64_t UID = 0, UCD = 0;
};

struct LocationRequest {
    std::int64_t stockroomId = -1;
    // Scan codes are unique per plant, not per stockroom.
    std::string scanCode;
};

struct LocationAnswer {
    std::int64_t SLID = 0;
    std::string AC, RC, LC;
    std::int64_t PS = 0;
    // Last delivery as YYYY-MM-DD, when the location had one.
    std::optional<std::string> lastDelivery;
};

struct CountLineRecord {
    std::int64_t SRG = 0;
    std::string SLUI, AC, RC, LC, PC, PCD, SC, SCD, GC, GD;
    std::int64_t CNO = 0;
    std::string CAN;
    std::int64_t QUN = 0, QUM = 0, QNU = 0, QTE = 0, QTC = 0;
};

struct CountedLine {
    std::int64_t locationId = 0;
    std::int64_t stockLineId = 0;
    std::int64_t quantity = 0;
};

struct StockCountRequest {
    std::int64_t locationId = -1;
    std::optional<CountedLine> counted;
};

struct CorrectionRequest {
    std::int64_t locationId = -1;
    std::int64_t stockLineId = -1;
    // The vector itself does not stop an id from appearing twice; Distinct in store_values.h
    // reduces 7, 7, 9 to 7, 9.
    std::vector<std::int64_t> uniqueItemIds;
};

struct MoveItemRecord {
    std::int64_t SRG = 0;
    std::string PC, PCD, SC, SCD, GC, GD;
    std::int64_t CNO = 0;
    std::string CAN, CUO;
    std::int64_t QUN = 0, QUM = 0, QNU = 0, QUC = 0;
};

struct StockedItemsAnswer {
    std::string AreaCode, RowCode, LocationCode, StockroomLocationUnique_ID;
    std::vector<MoveItemRecord> lines;
};

struct MoveRequest {
    std::int64_t sourceLocationId = -1;
    std::int64_t stockLineId = -1;
    std::int64_t quantity = 0;
    std::vector<std::int64_t> uniqueItemIds;
    std::int64_t targetLocationId = -1;
};

} // namespace harvo::server
