#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace harvo::server {

// What the barcode sheet shows of one warehouse, read in one snapshot. Texts are
// the database's own, unescaped; the page escapes them where it writes them.

struct SheetLocation {
    std::string scanCode;
    std::string rowCode;
    std::string placeCode;
};

// The locations of one area; `code` is empty for a stockroom without areas and
// for locations that lie outside every area of their stockroom.
struct SheetArea {
    std::string code;
    std::vector<SheetLocation> locations;
};

struct SheetStockroom {
    std::string code;
    std::string description;
    std::vector<SheetArea> areas;
};

struct SheetUniqueItem {
    std::string code;
    std::string productCode;
    std::string productDescription;
    std::string sizeCode;
    std::string gradeCode;
    std::string customer;
    std::string location;
    // False for an item the warehouse knows but that is not in stock.
    bool present = true;
};

struct SheetPickLine {
    std::int64_t sequence = 0;
    std::string location;
    std::string productCode;
    std::string productDescription;
    std::string sizeCode;
    std::string gradeCode;
    std::string customer;
    std::string instructions;
    std::int64_t quantity = 0;
    bool countFirst = false;
    bool done = false;
};

// A pick list that still has work: open (10) or taken by a device (20).
struct SheetPickList {
    std::int64_t number = 0;
    std::int64_t status = 0;
    std::string stockroom;
    std::string area;
    std::string device;
    std::vector<SheetPickLine> lines;
};

struct SheetPlant {
    std::string code;
    std::string name;
    std::vector<std::string> devices;
    std::vector<SheetStockroom> stockrooms;
    std::vector<SheetUniqueItem> uniqueItems;
    std::vector<SheetPickList> pickLists;
};

struct SheetContents {
    std::vector<SheetPlant> plants;

    // True when nothing on the sheet could be scanned or worked.
    bool empty() const {
        for (const SheetPlant& plant : plants) {
            if (!plant.stockrooms.empty() || !plant.uniqueItems.empty() ||
                !plant.pickLists.empty()) {
                return false;
            }
        }
        return true;
    }
};

} // namespace harvo::server
