/*
 * Defines which kinds of CSV data exist and which columns each has, and finds a kind by its name.
 * The column arrays are joined with their names in kKinds, which CsvKinds hands out whole and
 * FindCsvKind searches. All of it is constant data that lasts as long as the program, so callers
 * may keep the results and threads may share them without a lock.
 */
#include "server/exchange/csv_kinds.h"

#include <array>

namespace harvo::server {

namespace {

// The fourth value of a column, given for Code, Text and LongText. Number, Count, Flag and Date
// columns omit it and get CsvColumn's default. kCode also serves some short Text columns, such as
// zip and state.
constexpr std::size_t kCode = 40;
constexpr std::size_t kName = 200;
constexpr std::size_t kInstructions = 2000;

// Named so that the third value of a column can be read in the tables below.
constexpr bool kRequired = true;
constexpr bool kOptional = false;

// The array's size is written by hand in each table. A size too small does not compile, but one
// too large can compile and add default columns at the end, so change it together with the rows.
constexpr std::array<CsvColumn, 7> kPlants{{{"code", CsvType::Code, kRequired, kCode},
                                            {"name", CsvType::Text, kOptional, kName},
                                            {"street", CsvType::Text, kOptional, kName},
                                            {"city", CsvType::Text, kOptional, kName},
                                            {"zip", CsvType::Text, kOptional, kCode},
                                            {"state", CsvType::Text, kOptional, kCode},
                                            {"uses_areas", CsvType::Flag, kOptional}}};
// The plant is required beside the code, as in the other kinds that belong to a plant; the ledger
// alone leaves it optional.
constexpr std::array<CsvColumn, 4> kStockrooms{{{"plant", CsvType::Code, kRequired, kCode},
                                                {"code", CsvType::Code, kRequired, kCode},
                                                {"description", CsvType::Text, kOptional, kName},
                                                {"has_areas", CsvType::Flag, kOptional}}};
constexpr std::array<CsvColumn, 3> kAreas{{{"plant", CsvType::Code, kRequired, kCode},
                                           {"stockroom", CsvType::Code, kRequired, kCode},
                                           {"code", CsvType::Code, kRequired, kCode}}};
// Required is set column by column, so the table itself does not tie default_area to
// default_stockroom.
constexpr std::array<CsvColumn, 4> kDevices{{{"plant", CsvType::Code, kRequired, kCode},
                                             {"code", CsvType::Code, kRequired, kCode},
                                             {"default_stockroom", CsvType::Code, kOptional, kCode},
                                             {"default_area", CsvType::Code, kOptional, kCode}}};
// The stockroom is required but the area is not, so a location can stand in a stockroom without
// naming an area. Row and place are codes, while sequence is a Count.
constexpr std::array<CsvColumn, 8> kLocations{{{"plant", CsvType::Code, kRequired, kCode},
                                               {"scan_code", CsvType::Code, kRequired, kCode},
                                               {"stockroom", CsvType::Code, kRequired, kCode},
                                               {"area", CsvType::Code, kOptional, kCode},
                                               {"row", CsvType::Code, kOptional, kCode},
                                               {"place", CsvType::Code, kOptional, kCode},
                                               {"sequence", CsvType::Count, kOptional},
                                               {"last_delivery", CsvType::Date, kOptional}}};
// Shared by products, sizes and grades: a column added here appears in all three.
constexpr std::array<CsvColumn, 2> kCatalogue{
    {{"code", CsvType::Code, kRequired, kCode}, {"description", CsvType::Text, kOptional, kName}}};
// The key is a Number, and the customer columns of the other kinds have the same type. Those are
// all optional, so a row there can do without a customer.
constexpr std::array<CsvColumn, 3> kCustomers{
    {{"number", CsvType::Number, kRequired},
     {"name", CsvType::Text, kOptional, kName},
     {"order_reference", CsvType::Text, kOptional, kCode}}};
// Only the customer may be left out; a row must name the plant, location, product, size, grade and
// quantity.
constexpr std::array<CsvColumn, 7> kStock{{{"plant", CsvType::Code, kRequired, kCode},
                                           {"location", CsvType::Code, kRequired, kCode},
                                           {"product", CsvType::Code, kRequired, kCode},
                                           {"size", CsvType::Code, kRequired, kCode},
                                           {"grade", CsvType::Code, kRequired, kCode},
                                           {"customer", CsvType::Number, kOptional},
                                           {"quantity", CsvType::Count, kRequired}}};
// Here code is a Number, unlike the code columns of the other kinds, and the ledger's unique_item
// has the same type. There is no quantity column; the optional present flag stands in its place.
constexpr std::array<CsvColumn, 8> kUniqueItems{{{"code", CsvType::Number, kRequired},
                                                 {"plant", CsvType::Code, kRequired, kCode},
                                                 {"location", CsvType::Code, kRequired, kCode},
                                                 {"product", CsvType::Code, kRequired, kCode},
                                                 {"size", CsvType::Code, kRequired, kCode},
                                                 {"grade", CsvType::Code, kRequired, kCode},
                                                 {"customer", CsvType::Number, kOptional},
                                                 {"present", CsvType::Flag, kOptional}}};
// The list's number is a Number, as is the list column of the lines, modifications, emblems and
// ledger. In the first three it is required together with the plant.
constexpr std::array<CsvColumn, 6> kPickLists{{{"plant", CsvType::Code, kRequired, kCode},
                                               {"number", CsvType::Number, kRequired},
                                               {"stockroom", CsvType::Code, kRequired, kCode},
                                               {"area", CsvType::Code, kOptional, kCode},
                                               {"device", CsvType::Code, kOptional, kCode},
                                               {"status", CsvType::Count, kOptional}}};
// Picked and done are optional, so a line can be given without any progress. Sequence is a Number
// here but a Count in kLocations, so the two columns are not interchangeable.
constexpr std::array<CsvColumn, 13> kPickLines{
    {{"plant", CsvType::Code, kRequired, kCode},
     {"list", CsvType::Number, kRequired},
     {"sequence", CsvType::Number, kRequired},
     {"location", CsvType::Code, kRequired, kCode},
     {"product", CsvType::Code, kRequired, kCode},
     {"size", CsvType::Code, kRequired, kCode},
     {"grade", CsvType::Code, kRequired, kCode},
     {"customer", CsvType::Number, kOptional},
     {"quantity", CsvType::Count, kRequired},
     {"instructions", CsvType::LongText, kOptional, kInstructions},
     {"count_first", CsvType::Flag, kOptional},
     {"picked", CsvType::Count, kOptional},
     {"done", CsvType::Flag, kOptional}}};
// Line and sequence are separate required columns, which lets one line carry several
// modifications, each with its own sequence.
constexpr std::array<CsvColumn, 6> kModifications{
    {{"plant", CsvType::Code, kRequired, kCode},
     {"list", CsvType::Number, kRequired},
     {"line", CsvType::Number, kRequired},
     {"sequence", CsvType::Number, kRequired},
     {"code", CsvType::Code, kRequired, kCode},
     {"description", CsvType::Text, kOptional, kName}}};
// Unlike modifications, emblems have no sequence column, so the code is what tells two emblems of
// one line apart.
constexpr std::array<CsvColumn, 5> kEmblems{{{"plant", CsvType::Code, kRequired, kCode},
                                             {"list", CsvType::Number, kRequired},
                                             {"line", CsvType::Number, kRequired},
                                             {"code", CsvType::Code, kRequired, kCode},
                                             {"description", CsvType::Text, kOptional, kName}}};
// Only id, at, operation, kind and delta are required, so an entry can omit the columns that do
// not apply to it. The time is a Text column rather than a Date, and delta is a Number where the
// stock's quantity is a Count.
constexpr std::array<CsvColumn, 15> kLedger{{{"id", CsvType::Number, kRequired},
                                             {"at", CsvType::Text, kRequired, kCode},
                                             {"plant", CsvType::Code, kOptional, kCode},
                                             {"device", CsvType::Code, kOptional, kCode},
                                             {"operation", CsvType::Code, kRequired, kCode},
                                             {"kind", CsvType::Code, kRequired, kCode},
                                             {"location", CsvType::Code, kOptional, kCode},
                                             {"product", CsvType::Code, kOptional, kCode},
                                             {"size", CsvType::Code, kOptional, kCode},
                                             {"grade", CsvType::Code, kOptional, kCode},
                                             {"customer", CsvType::Number, kOptional},
                                             {"delta", CsvType::Number, kRequired},
                                             {"unique_item", CsvType::Number, kOptional},
                                             {"list", CsvType::Number, kOptional},
                                             {"line", CsvType::Number, kOptional}}};

// Kinds come after those their columns name: plants before stockrooms, stockrooms before
// locations, and pick-lists before pick-lines. Keep that order when adding one, as CsvKinds passes
// it on to callers. The ledger alone sets the third value; the others take CsvKind's default.
constexpr std::array<CsvKind, 16> kKinds{{
    {"plants", kPlants},
    {"stockrooms", kStockrooms},
    {"areas", kAreas},
    {"devices", kDevices},
    {"locations", kLocations},
    {"products", kCatalogue},
    {"sizes", kCatalogue},
    {"grades", kCatalogue},
    {"customers", kCustomers},
    {"stock", kStock},
    {"unique-items", kUniqueItems},
    {"pick-lists", kPickLists},
    {"pick-lines", kPickLines},
    {"modifications", kModifications},
    {"emblems", kEmblems},
    {"ledger", kLedger, false},
}};

} // namespace

// The span views the static table, so nothing is copied and it stays valid after the call.
std::span<const CsvKind> CsvKinds() {
    return kKinds;
}

// Compares whole names, case included: "unique-items" is found, "unique_items" is not. The pointer
// leads into the static table and must not be deleted.
const CsvKind* FindCsvKind(std::string_view name) {
    for (const CsvKind& kind : kKinds) {
        if (kind.name == name) {
            return &kind;
        }
    }
    // An unknown name is an ordinary result, not an error, so callers must test for null before
    // using the kind.
    return nullptr;
}

} // namespace harvo::server
