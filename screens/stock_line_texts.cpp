/*
 * Builds the six display texts for a product at a location from either a count line or a move
 * item.
 */
#include "screens/stock_line_texts.h"

#include "shell/document/count_line.h"
#include "shell/document/move_item_line.h"
#include "storage/conversions.h"
#include "storage/translation_table.h"

namespace harvo {

namespace {

// Customer number 0 stands for stock without a customer.
std::string RelatedTo(std::int64_t customerNumber, const TranslationTable& language) {
    return customerNumber != 0 ? FormatInteger(customerNumber)
                               : Translate(language, "lblGeneralStock");
}

} // namespace

StockLineTexts TextsOfCountLine(const CountLine& line, const TranslationTable& language) {
    // The values are matched to the fields by position and all are strings, so a swapped pair
    // would still compile. The blank is added even when a description is empty: "M" and "" give "M
    // ".
    return StockLineTexts{line.SLUI,
                          line.PC,
                          line.PCD,
                          line.SC + " " + line.SCD,
                          line.GC + " " + line.GD,
                          RelatedTo(line.CNO, language)};
}

// The caller supplies the location, whereas a count line brings its own in SLUI.
StockLineTexts TextsOfMoveItem(const MoveItemLine& item, const std::string& location,
                               const TranslationTable& language) {
    return StockLineTexts{location,
                          item.PC,
                          item.PCD,
                          item.SC + " " + item.SCD,
                          item.GC + " " + item.GD,
                          RelatedTo(item.CNO, language)};
}

} // namespace harvo
