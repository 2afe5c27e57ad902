/*
 * Describes the warehouse's CSV files as constant data: tables of columns, and one list that ties
 * the name of each kind to its table. CsvKinds gives out the whole list, FindCsvKind a single
 * entry. No file is read or checked here. Callers get a view of the constants or a pointer into
 * them, which stay valid as long as the program runs, so there is nothing to lock and no order of
 * calls to keep.
 */
#include "server/csv_kinds.h"

#include <array>

namespace harvo::server {

namespace {

// These three are the fourth value of a column entry. Code columns take 40, Text columns 200 or
// 40, and the one LongText column 2000. Flag, Count, Number and Date columns give none and keep
// what CsvColumn has by default.
constexpr std::size_t kCode = 40;
constexpr std::size_t kName = 200;
constexpr std::size_t kInstructions = 2000;

using T = CsvType;
// Passed as the third value of a column entry. Columns that tell rows apart, such as plant and
// code, carry R; descriptions carry O.
constexpr bool R = true;
constexpr bool O = false;

// The array size is written by hand, here and in the tables below. An entry too many fails to
// compile, but one too few can leave a blank column at the end, so change the size together with
// the entries.
constexpr std::array<CsvColumn, 7> kPlants{{{"code", T::Code, R, kCode},
                                            {"name", T::Text, O, kName},
                                            {"street", T::Text, O, kName},
                                            {"city", T::Text, O, kName},
                                            {"zip", T::Text, O, kCode},
                                            {"state", T::Text, O, kCode},
                                            {"uses_areas", T::Flag, O}}};
constexpr std::array<CsvColumn, 4> kStockrooms{{{"plant", T::Code, R, kCode},
                                                {"code", T::Code, R, kCode},
                                                {"description", T::Text, O, kName},
                                                {"has_areas", T::Flag, O}}};
// An area is written with its plant and stockroom: area 01 of stockroom S1 and area 01 of
// stockroom S2 are different rows, though their codes are equal.
constexpr std::array<CsvColumn, 3> kAreas{
    {{"plant", T::Code, R, kCode}, {"stockroom", T::Code, R, kCode}, {"code", T::Code, R, kCode}}};
constexpr std::array<CsvColumn, 4> kDevices{{{"plant", T::Code, R, kCode},
                                             {"code", T::Code, R, kCode},
                                             {"default_stockroom", T::Code, O, kCode},
                                             {"default_area", T::Code, O, kCode}}};
// The sequence is a Count here but a Number in the pick-line and modification tables, so the same
// column name does not promise the same type.
constexpr std::array<CsvColumn, 8> kLocations{{{"plant", T::Code, R, kCode},
                                               {"scan_code", T::Code, R, kCode},
                                               {"stockroom", T::Code, R, kCode},
                                               {"area", T::Code, O, kCode},
                                               {"row", T::Code, O, kCode},
                                               {"place", T::Code, O, kCode},
                                               {"sequence", T::Count, O},
                                               {"last_delivery", T::Date, O}}};
// Shared by products, sizes and grades: a column added here appears in all three. A column for
// just one of them needs a separate table.
constexpr std::array<CsvColumn, 2> kCatalogue{
    {{"code", T::Code, R, kCode}, {"description", T::Text, O, kName}}};
constexpr std::array<CsvColumn, 3> kCustomers{{{"number", T::Number, R},
                                               {"name", T::Text, O, kName},
                                               {"order_reference", T::Text, O, kCode}}};
constexpr std::array<CsvColumn, 7> kStock{{{"plant", T::Code, R, kCode},
                                           {"location", T::Code, R, kCode},
                                           {"product", T::Code, R, kCode},
                                           {"size", T::Code, R, kCode},
                                           {"grade", T::Code, R, kCode},
                                           {"customer", T::Number, O},
                                           {"quantity", T::Count, R}}};
// The code is a Number, unlike the code columns of the other tables, and the ledger's unique_item
// has the same type. Where stock rows carry a quantity, these have the flag present.
constexpr std::array<CsvColumn, 8> kUniqueItems{{{"code", T::Number, R},
                                                 {"plant", T::Code, R, kCode},
                                                 {"location", T::Code, R, kCode},
                                                 {"product", T::Code, R, kCode},
                                                 {"size", T::Code, R, kCode},
                                                 {"grade", T::Code, R, kCode},
                                                 {"customer", T::Number, O},
                                                 {"present", T::Flag, O}}};
constexpr std::array<CsvColumn, 5> kPickLists{{{"plant", T::Code, R, kCode},
                                               {"number", T::Number, R},
                                               {"stockroom", T::Code, R, kCode},
                                               {"area", T::Code, O, kCode},
                                               {"device", T::Code, O, kCode}}};
constexpr std::array<CsvColumn, 11> kPickLines{{{"plant", T::Code, R, kCode},
                                                {"list", T::Number, R},
                                                {"sequence", T::Number, R},
                                                {"location", T::Code, R, kCode},
                                                {"product", T::Code, R, kCode},
                                                {"size", T::Code, R, kCode},
                                                {"grade", T::Code, R, kCode},
                                                {"customer", T::Number, O},
                                                {"quantity", T::Count, R},
                                                {"instructions", T::LongText, O, kInstructions},
                                                {"count_first", T::Flag, O}}};
constexpr std::array<CsvColumn, 6> kModifications{{{"plant", T::Code, R, kCode},
                                                   {"list", T::Number, R},
                                                   {"line", T::Number, R},
                                                   {"sequence", T::Number, R},
                                                   {"code", T::Code, R, kCode},
                                                   {"description", T::Text, O, kName}}};
constexpr std::array<CsvColumn, 5> kEmblems{{{"plant", T::Code, R, kCode},
                                             {"list", T::Number, R},
                                             {"line", T::Number, R},
                                             {"code", T::Code, R, kCode},
                                             {"description", T::Text, O, kName}}};
// Only id, at, operation, kind and delta are marked R, so an entry need not name a place, an item
// or a pick line. The delta is a Number, where a stock quantity is a Count.
constexpr std::array<CsvColumn, 15> kLedger{{{"id", T::Number, R},
                                             {"at", T::Text, R, kCode},
                                             {"plant", T::Code, O, kCode},
                                             {"device", T::Code, O, kCode},
                                             {"operation", T::Code, R, kCode},
                                             {"kind", T::Code, R, kCode},
                                             {"location", T::Code, O, kCode},
                                             {"product", T::Code, O, kCode},
                                             {"size", T::Code, O, kCode},
                                             {"grade", T::Code, O, kCode},
                                             {"customer", T::Number, O},
                                             {"delta", T::Number, R},
                                             {"unique_item", T::Number, O},
                                             {"list", T::Number, O},
                                             {"line", T::Number, O}}};

// Each kind stands after the kinds its columns refer to: plants first, stockrooms before areas,
// locations and products before stock, pick-lists before pick-lines. A walk from the front meets
// the referred rows first, so put a new kind behind those it names. The ledger alone gives a third
// value, false.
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

std::span<const CsvKind> CsvKinds() {
    return kKinds;
}

// Compares the exact name, so "pick-lines" is found while "Pick-Lines" and "pick_lines" give null;
// the caller must check for it.
const CsvKind* FindCsvKind(std::string_view name) {
    // Taken by reference, as the address returned must be that of the table's entry and not of a
    // copy that ends with the loop.
    for (const CsvKind& kind : kKinds) {
        if (kind.name == name) {
            return &kind;
        }
    }
    return nullptr;
}

} // namespace harvo::server
