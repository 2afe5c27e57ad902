#pragma once

#include <string>

namespace harvo {

struct CountLine;
struct MoveItemLine;
class TranslationTable;

// What the count and move screens show of the product at a location, built the
// same way from a count line and from a stocked item, so both screens read
// alike.
struct StockLineTexts {
    std::string location;
    std::string productCode;
    std::string productDescription;
    std::string size;  // size code, one blank, size description
    std::string grade; // grade code, one blank, grade description
    // The customer number, or the translated "general stock" for stock that
    // belongs to no customer (number 0).
    std::string relatedTo;
};

StockLineTexts TextsOfCountLine(const CountLine& line, const TranslationTable& language);
StockLineTexts TextsOfMoveItem(const MoveItemLine& item, const std::string& location,
                               const TranslationTable& language);

} // namespace harvo
