// Move stock on the real display: every move of the demo warehouse's table by
// keys, the quantity check on every way to save, and a target scanned anew.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "display/support/demo_steps.h"
#include "display/support/display_handheld.h"
#include "display/support/screen_points.h"

namespace harvo::display {
namespace {

std::string LocationId(const DisplayHandheld& handheld, std::string_view code) {
    return std::to_string(
        handheld.QueryInteger("SELECT id FROM locations WHERE scan_code = ?1", {std::string(code)})
            .value_or(-1));
}

// Scan location: the source, accepted, then Enter on Start.
bool StartMoveAt(DisplayHandheld& handheld, std::string_view source) {
    const auto items = handheld.Mark("StockedItemsResponse.xml");
    if (!ScanAcceptedLocation(handheld, source)) {
        return false;
    }
    handheld.Key("Return");
    return handheld.WaitForLog(items, "the stocked items of " + std::string(source));
}

struct MoveCase {
    std::string source;
    std::string target;
    // The product selection shows only for a location of several items.
    bool choose = false;
    // Pieces typed on the quantity screen, or none.
    int pieces = -1;
    std::vector<std::string> items;
    std::string product;
    std::string size;
};

TEST(MoveStockOnTheDisplay, EveryMoveOfTheDemoTableIsDoneByKeys) {
    const MoveCase cases[] = {
        {"A-01-02", "A-03-01", true, 4, {}, "BTS200", "42"},
        {"A-01-05", "A-03-02", false, -1, {"100051", "100052"}, "JKT100", "XL"},
        {"A-02-01", "A-03-03", false, 2, {"100011", "100012"}, "PMP500", "STD"},
    };
    DisplayHandheld handheld;
    ASSERT_TRUE(OpenStockArea(handheld) && OpenMoveStock(handheld));
    for (const MoveCase& move : cases) {
        SCOPED_TRACE(move.source + " to " + move.target);
        const std::int64_t sourcePieces = handheld.StockAt(move.source, move.product, move.size);
        ASSERT_TRUE(StartMoveAt(handheld, move.source));
        if (move.choose) {
            // The first item is chosen. Back, Start.
            ASSERT_TRUE(handheld.ChooseActionMenuItem(1, 2, "Start on the product selection"));
        }
        if (move.pieces >= 0) {
            handheld.Type(std::to_string(move.pieces) + "\n\n");
        }
        for (const std::string& item : move.items) {
            ASSERT_TRUE(ScanAcceptedItem(handheld, item));
        }
        ASSERT_TRUE(FinishUniqueItems(handheld, {}));
        ASSERT_TRUE(MoveToTarget(handheld, move.target));
        const int pieces = move.pieces < 0 ? 0 : move.pieces;
        EXPECT_EQ(handheld.StockAt(move.source, move.product, move.size), sourcePieces - pieces);
        EXPECT_EQ(handheld.StockAt(move.target, move.product, move.size), pieces);
        EXPECT_EQ(handheld.UniqueItemsPresentAt(move.target),
                  static_cast<std::int64_t>(move.items.size()));
    }
    // An empty location: a message says there is nothing to move, and after
    // it the screen takes the next scan.
    ASSERT_TRUE(StartMoveAt(handheld, "A-03-04"));
    const std::optional<TopLevel> nothing = handheld.WaitForDialog();
    ASSERT_TRUE(nothing);
    // Mapped and focused comes before painted.
    EXPECT_TRUE(handheld.WaitUntil("the nothing-to-move message's caption",
                                   [&] { return CaptionShown(handheld, *nothing); }));
    ASSERT_TRUE(handheld.AnswerDialog("Return", "the nothing-to-move message"));
    ASSERT_TRUE(ScanAcceptedLocation(handheld, "A-02-02"));
    EXPECT_EQ(handheld.LogValue("StockroomLocationRequest.xml", "StockroomLocationUnique_ID")
                  .value_or(""),
              "A-02-02");
}

// 4 of the 3 pieces of BTS200 44: the save button, the Action menu's Save and
// the second Enter all refuse it on the quantity screen; 3 saved through the
// Action menu then moves.
TEST(MoveStockOnTheDisplay, TheMoveQuantityIsCheckedOnEveryWayToSave) {
    DisplayHandheld handheld;
    ASSERT_TRUE(OpenStockArea(handheld) && OpenMoveStock(handheld));
    ASSERT_TRUE(StartMoveAt(handheld, "A-01-02"));
    handheld.Key("Down");
    ASSERT_TRUE(handheld.ChooseActionMenuItem(1, 2, "Start on the product selection"));

    // 4 typed and taken by Enter; each way to save refuses it against the
    // stock: the save button, the Action menu's Save and the second Enter.
    handheld.Type("4\n");
    handheld.TapWindow(points::kCountSaveButton.x, points::kCountSaveButton.y);
    ASSERT_TRUE(handheld.AnswerDialog("Return", "the refusal of 4 by the save button"));
    handheld.ControlKey("a");
    handheld.Type("4\n");
    // Back, Save, Cancel.
    ASSERT_TRUE(handheld.ChooseActionMenuItem(1, 3, "Save"));
    ASSERT_TRUE(handheld.AnswerDialog("Return", "the refusal of 4 by the Action menu"));
    handheld.ControlKey("a");
    handheld.Type("4\n\n");
    ASSERT_TRUE(handheld.AnswerDialog("Return", "the refusal of 4 by Enter"));
    // 3 taken by Enter and saved through the Action menu.
    handheld.ControlKey("a");
    handheld.Type("3\n");
    ASSERT_TRUE(handheld.ChooseActionMenuItem(1, 3, "Save"));
    ASSERT_TRUE(FinishUniqueItems(handheld, {}));
    ASSERT_TRUE(MoveToTarget(handheld, "A-03-01"));
    EXPECT_EQ(handheld.LogValue("MoveStockRequest.xml", "MovedQtyNonUnique").value_or(""), "3");
    EXPECT_EQ(handheld.StockAt("A-01-02", "BTS200", "44"), 0);
    EXPECT_EQ(handheld.StockAt("A-03-01", "BTS200", "44"), 3);
    EXPECT_EQ(handheld.StockAt("A-01-02", "BTS200", "42"), 10);
}

// On the new location screen a second scan replaces the accepted target and
// is checked again; the move goes to it.
TEST(MoveStockOnTheDisplay, ASecondTargetScanReplacesTheAcceptedOne) {
    DisplayHandheld handheld;
    ASSERT_TRUE(OpenStockArea(handheld) && OpenMoveStock(handheld));
    ASSERT_TRUE(StartMoveAt(handheld, "A-01-05"));
    ASSERT_TRUE(ScanAcceptedItem(handheld, "100051"));
    ASSERT_TRUE(ScanAcceptedItem(handheld, "100052"));
    ASSERT_TRUE(FinishUniqueItems(handheld, {}));
    const auto first = handheld.Mark("StockroomLocationResponse.xml");
    handheld.Scan("A-03-01");
    ASSERT_TRUE(handheld.WaitForLog(first, "the first target"));
    ASSERT_TRUE(handheld.WaitForPixel(points::kTargetField.x, points::kTargetField.y,
                                      points::kAccepted, "A-03-01 accepted"));
    ASSERT_TRUE(MoveToTarget(handheld, "A-03-02"));
    EXPECT_EQ(handheld.LogValue("MoveStockRequest.xml", "TargetStockroomLocation_ID").value_or(""),
              LocationId(handheld, "A-03-02"));
    EXPECT_EQ(handheld.UniqueItemsPresentAt("A-03-02"), 2);
    EXPECT_EQ(handheld.UniqueItemsPresentAt("A-03-01"), 0);
}

// Two moves from A-01-03 in a row: the second opens with an empty quantity,
// so the 2 typed moves 2 and not 12. A quantity above the stock, refused,
// goes from the field: 50 then 2 is 2, not 502.
TEST(MoveStockOnTheDisplay, EachMoveStartsWithAnEmptyQuantity) {
    DisplayHandheld handheld;
    ASSERT_TRUE(OpenStockArea(handheld) && OpenMoveStock(handheld));
    const std::pair<int, const char*> moves[] = {{1, "A-03-01"}, {2, "A-03-02"}};
    for (const auto& [pieces, target] : moves) {
        SCOPED_TRACE(target);
        ASSERT_TRUE(StartMoveAt(handheld, "A-01-03"));
        ASSERT_TRUE(handheld.WaitForPixel(points::kCountField.x, points::kCountField.y,
                                          points::kPlain, "the quantity to move"));
        if (pieces == 2) {
            handheld.Type("50\n\n");
            ASSERT_TRUE(handheld.AnswerDialog("Return", "the refusal of 50"));
        }
        handheld.Type(std::to_string(pieces) + "\n\n");
        ASSERT_TRUE(FinishUniqueItems(handheld, {}));
        ASSERT_TRUE(MoveToTarget(handheld, target));
        EXPECT_EQ(handheld.LogValue("MoveStockRequest.xml", "MovedQtyNonUnique").value_or(""),
                  std::to_string(pieces));
    }
    EXPECT_EQ(handheld.StockAt("A-01-03", "VST300", "L"), 37);
    EXPECT_EQ(handheld.StockAt("A-03-02", "VST300", "L"), 2);
}

} // namespace
} // namespace harvo::display
