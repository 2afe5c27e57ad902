// Picking on the real display: list 5001 by keys with its count-first line,
// list 5002 with its instructions and a move from a pick line, and the ways a
// picked quantity reaches the server.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "display/support/demo_steps.h"
#include "display/support/display_handheld.h"
#include "display/support/screen_points.h"

namespace harvo::display {
namespace {

// The band of the pick line and of the move quantity screen that shows the
// location in large type.
const Rect kLocationLine{0, 58, 240, 24};

// The dark pixels of a band cut to their bounding box: the shape of the text
// it shows, wherever in the band it stands.
std::vector<std::string> TextShape(const Screenshot& shot) {
    const Rect& area = shot.area();
    const auto dark = [&](int x, int y) {
        const Rgb c = shot.At(x, y);
        return c.red + c.green + c.blue < 240;
    };
    int left = area.x + area.width;
    int right = area.x - 1;
    int top = area.y + area.height;
    int bottom = area.y - 1;
    for (int y = area.y; y < area.y + area.height; ++y) {
        for (int x = area.x; x < area.x + area.width; ++x) {
            if (dark(x, y)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    std::vector<std::string> rows;
    for (int y = top; y <= bottom; ++y) {
        std::string row;
        for (int x = left; x <= right; ++x) {
            row.push_back(dark(x, y) ? '#' : '.');
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

TEST(PickingOnTheDisplay, List5001IsPickedByKeysWithItsCountFirstLine) {
    DisplayHandheld handheld;
    // The count-first message is answered with the scanner's Enter and the
    // count that follows is typed at once: Enter must work after the message.
    ASSERT_TRUE(PickList5001(handheld));
    for (const auto& [sequence, quantity] : {std::pair{10, 4}, {20, 2}, {30, 5}, {40, 10}}) {
        EXPECT_EQ(RecordedPicked(handheld, 5001, sequence), quantity) << "line " << sequence;
    }
    EXPECT_TRUE(handheld.WaitForQuery("SELECT status FROM pick_lists WHERE number = 5001", {}, 30,
                                      "list 5001 finished"));
    // The count-first line was counted, without a difference, before its pick.
    EXPECT_EQ(handheld.StockAt("A-01-02", "BTS200", "42"), 8);
    EXPECT_EQ(handheld.StockAt("A-01-02", "BTS200", "44"), 3);
    EXPECT_EQ(handheld.QueryInteger("SELECT COALESCE(SUM(ABS(delta)), 0) FROM ledger "
                                    "WHERE device_id IS NOT NULL AND operation NOT LIKE '%PICK%'"),
              0);
}

// The Action menu, the on-screen keyboard and a dialog take the focus away
// from the quantity and give it back; the value typed is what the server
// records, with the keyboard raised by every field or only by its button.
// A-01-02 must be counted before its line is picked: OK on the message, then
// Back on the count screen without counting. Back on the pick line, the scan
// asks for the count again instead of taking a quantity; once both lines are
// counted the line is picked. A wrong location sounds the refusal and turns
// the field red.
TEST(PickingOnTheDisplay, ACountFirstLineIsPickedOnlyAfterItsCount) {
    DisplayHandheld handheld;
    ASSERT_TRUE(OpenStockArea(handheld) && StartPicking(handheld) &&
                PickShownLine(handheld, "A-01-01", 4));
    handheld.Scan("A-01-09");
    ASSERT_TRUE(handheld.WaitForPixel(points::kPickScanField.x, points::kPickScanField.y,
                                      points::kRefused, "the wrong location refused"));
    handheld.ControlKey("a");
    for (const bool backOut : {true, false}) {
        SCOPED_TRACE(backOut ? "backing out of the count" : "counting");
        const auto countLine = handheld.Mark("CountLineResponse.xml");
        handheld.Scan("A-01-02");
        ASSERT_TRUE(handheld.WaitForDialog());
        ASSERT_TRUE(handheld.AnswerDialog("Return", "the count-first message"));
        ASSERT_TRUE(handheld.WaitForLog(countLine, "the count of A-01-02 starting"));
        if (backOut) {
            handheld.Key("Left");
        }
    }
    ASSERT_TRUE(CountShownLine(handheld, 10) && CountShownLine(handheld, 3));
    ASSERT_TRUE(PickShownLine(handheld, "A-01-02", 2));
    EXPECT_EQ(RecordedPicked(handheld, 5001, 20), 2);
}

TEST(PickingOnTheDisplay, ASaveThroughTheActionMenuRecordsTheTypedQuantity) {
    for (const char* keyboard : {"N", "Y"}) {
        SCOPED_TRACE(std::string("ShowScreenKeyboard=") + keyboard);
        DisplayHandheld handheld(DisplayHandheld::Options{keyboard});
        ASSERT_TRUE(OpenStockArea(handheld) && StartPicking(handheld));
        handheld.Scan("A-01-01");
        // With the keyboard up the screen scrolls to the quantity, so the green
        // field is looked for wherever it stands.
        ASSERT_TRUE(handheld.WaitUntil("A-01-01 accepted", [&] {
            const Screenshot shot = handheld.CaptureWindow();
            return shot.Count(shot.area(), points::kAccepted) > 1000;
        }));
        // Typed and checked with Enter; the keyboard goes up and down (or down
        // and up) and the about box opens over the screen and closes.
        handheld.Type("3\n");
        // 3 of 4: the check asks once whether the short pick is meant.
        ASSERT_TRUE(handheld.AnswerYes("the short-pick question"));
        handheld.TapWindow(points::kKeyboardButton.x, points::kKeyboardButton.y);
        handheld.TapWindow(points::kKeyboardButton.x, points::kKeyboardButton.y);
        ASSERT_TRUE(handheld.ChooseHelpMenuItemByKeys(1, "About"));
        ASSERT_TRUE(handheld.AnswerDialog("Return", "the about box"));
        const auto answer = handheld.Mark("PickLineAndQuantityResponse.xml");
        // Back, Save, Cancel, Info.
        ASSERT_TRUE(handheld.ChooseActionMenuItem(1, 4, "Save"));
        ASSERT_TRUE(handheld.WaitForLog(answer, "the save from the Action menu"));
        EXPECT_EQ(LastQtyPicked(handheld), "3");
        EXPECT_EQ(RecordedPicked(handheld, 5001, 10), 3);
        EXPECT_EQ(handheld.StockAt("A-01-01", "JKT100", "M"), 21);
    }
}

// List 5002 after 5001: its instructions open by themselves and a scan
// follows them at once; from its first line a move of JKT100 L to A-03-05
// starts at the line's location with an empty quantity, and returns to it.
TEST(PickingOnTheDisplay, List5002ShowsItsInstructionsAndMovesFromThePickLine) {
    DisplayHandheld handheld;
    ASSERT_TRUE(PickList5001(handheld));
    ASSERT_TRUE(StartPicking(handheld));
    ASSERT_TRUE(handheld.AnswerDialog("Return", "the instructions of A-01-01"));
    handheld.Scan("A-01-01");
    ASSERT_TRUE(handheld.WaitForPixel(points::kPickScanField.x, points::kPickScanField.y,
                                      points::kAccepted, "A-01-01 accepted after instructions"));

    // The line's location as the pick line shows it.
    const Screenshot lineLocation = handheld.CaptureWindow(kLocationLine);
    ASSERT_FALSE(TextShape(lineLocation).empty());
    const auto items = handheld.Mark("StockedItemsResponse.xml");
    handheld.TapWindow(points::kPickMoveButton.x, points::kPickMoveButton.y);
    ASSERT_TRUE(handheld.WaitForLog(items, "Move on the pick line"));
    // JKT100 L is the first item at A-01-01. Back, Start.
    ASSERT_TRUE(handheld.ChooseActionMenuItem(1, 2, "Start on the product selection"));
    // The move's source location is the line's: the same text in the same
    // place as on the pick line.
    EXPECT_TRUE(handheld.WaitUntil("the move to show the line's location", [&] {
        return TextShape(handheld.CaptureWindow(kLocationLine)) == TextShape(lineLocation);
    }));
    // The quantity field starts empty: what is typed is the quantity.
    handheld.Type("5\n\n");
    ASSERT_TRUE(FinishUniqueItems(handheld, {}));
    ASSERT_TRUE(MoveToTarget(handheld, "A-03-05"));
    // The move left from the pick line's location.
    EXPECT_EQ(handheld.LogValue("MoveStockRequest.xml", "SourceStockroomLocation_ID").value_or(""),
              "1");
    EXPECT_EQ(handheld.StockAt("A-01-01", "JKT100", "L"), 7);
    EXPECT_EQ(handheld.StockAt("A-03-05", "JKT100", "L"), 5);

    // Back on the pick line, which shows its instructions again: its pick,
    // then the next line's instructions.
    ASSERT_TRUE(handheld.AnswerDialog("Return", "the instructions of A-01-01 again"));
    ASSERT_TRUE(PickShownLine(handheld, "A-01-01", 2));
    ASSERT_TRUE(handheld.AnswerDialog("Return", "the instructions of A-02-03"));
    ASSERT_TRUE(PickShownLine(handheld, "A-02-03", 3));
    ASSERT_TRUE(PickShownLine(handheld, "A-02-01", 1));
    EXPECT_EQ(RecordedPicked(handheld, 5002, 10), 2);
    EXPECT_EQ(RecordedPicked(handheld, 5002, 20), 3);
    EXPECT_EQ(RecordedPicked(handheld, 5002, 30), 1);
    EXPECT_EQ(handheld.StockAt("A-01-01", "JKT100", "L"), 5);
}

} // namespace
} // namespace harvo::display
