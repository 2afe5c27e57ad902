// Stock count on the real display: counts with and without a difference by
// keys, the Action menu's Save, the unique items with every kind of dialog
// followed at once by a scan, and a network failure during an item's check.
#include <string>

#include <gtest/gtest.h>

#include "display/support/demo_steps.h"
#include "display/support/display_handheld.h"
#include "display/support/screen_points.h"

namespace harvo::display {
namespace {

bool StartCountAt(DisplayHandheld& handheld, std::string_view location) {
    const auto line = handheld.Mark("CountLineResponse.xml");
    if (!ScanAcceptedLocation(handheld, location)) {
        return false;
    }
    // The accepted scan gives Start the focus: Enter starts the count.
    handheld.Key("Return");
    return handheld.WaitForLog(line, "the first count line at " + std::string(location));
}

std::int64_t LastCounted(const DisplayHandheld& handheld, std::string_view location,
                         std::string_view product, std::string_view size) {
    return handheld
        .QueryInteger("SELECT s.last_counted FROM stock_lines s "
                      "JOIN locations l ON l.id = s.location_id "
                      "JOIN products p ON p.id = s.product_id JOIN sizes z ON z.id = s.size_id "
                      "WHERE l.scan_code = ?1 AND p.code = ?2 AND z.code = ?3",
                      {std::string(location), std::string(product), std::string(size)})
        .value_or(-1);
}

bool ItemPresent(const DisplayHandheld& handheld, int code) {
    return handheld.QueryInteger("SELECT present FROM unique_items WHERE code = ?1",
                                 {std::to_string(code)}) == 1;
}

TEST(StockCountOnTheDisplay, CountsWithoutDifferenceAreSavedByTheActionMenuAndByEnter) {
    DisplayHandheld handheld;
    ASSERT_TRUE(OpenStockArea(handheld) && OpenStockCount(handheld));
    ASSERT_TRUE(StartCountAt(handheld, "A-01-03"));
    // 40 typed and checked; the keyboard up and down, then Save in the menu.
    handheld.Type("40\n");
    handheld.TapWindow(points::kKeyboardButton.x, points::kKeyboardButton.y);
    handheld.TapWindow(points::kKeyboardButton.x, points::kKeyboardButton.y);
    const auto count = handheld.Mark("StockCountResponse.xml");
    const auto next = handheld.Mark("CountLineResponse.xml");
    // Back, Save, Cancel.
    ASSERT_TRUE(handheld.ChooseActionMenuItem(1, 3, "Save"));
    ASSERT_TRUE(handheld.WaitForLog(count, "the count saved from the Action menu"));
    EXPECT_EQ(handheld.LogValue("StockCountRequest.xml", "QtyCounted").value_or(""), "40");
    ASSERT_TRUE(handheld.WaitForLog(next, "the end of the count at A-01-03"));
    EXPECT_EQ(LastCounted(handheld, "A-01-03", "VST300", "L"), 40);
    EXPECT_EQ(handheld.StockAt("A-01-03"), 40);

    // Back on the scan location screen: A-01-02 line by line.
    ASSERT_TRUE(StartCountAt(handheld, "A-01-02"));
    ASSERT_TRUE(CountShownLine(handheld, 10));
    ASSERT_TRUE(CountShownLine(handheld, 3));
    EXPECT_EQ(LastCounted(handheld, "A-01-02", "BTS200", "42"), 10);
    EXPECT_EQ(LastCounted(handheld, "A-01-02", "BTS200", "44"), 3);
    EXPECT_EQ(handheld.QueryInteger("SELECT COALESCE(SUM(ABS(delta)), 0) FROM ledger "
                                    "WHERE device_id IS NOT NULL"),
              0);
}

TEST(StockCountOnTheDisplay, ADifferenceInPiecesIsCorrectedAfterYes) {
    DisplayHandheld handheld;
    ASSERT_TRUE(OpenStockArea(handheld) && OpenStockCount(handheld));
    ASSERT_TRUE(StartCountAt(handheld, "A-01-06"));
    ASSERT_TRUE(CountShownLine(handheld, 8, AfterCount::UniqueItems));
    ASSERT_TRUE(FinishUniqueItems(handheld, "StockCorrectionResponse.xml"));
    EXPECT_EQ(handheld.StockAt("A-01-06", "VST300", "L"), 8);
    // The question closed and the scan location screen took the next scan.
    ASSERT_TRUE(StartCountAt(handheld, "A-01-03"));
}

// 26 counted of 27 (24 pieces and three items): two items scanned, one
// twice, a code with a character no item has, and one the service refuses,
// taken off the count; 23 pieces and the two scanned items remain. A scan
// follows every message and question at once.
TEST(StockCountOnTheDisplay, ADifferenceInUniqueItemsTakesARefusedItemOffTheCount) {
    DisplayHandheld handheld;
    ASSERT_TRUE(OpenStockArea(handheld) && OpenStockCount(handheld));
    ASSERT_TRUE(StartCountAt(handheld, "A-01-01"));
    ASSERT_TRUE(CountShownLine(handheld, 12));
    ASSERT_TRUE(CountShownLine(handheld, 26, AfterCount::UniqueItems));
    ASSERT_TRUE(ScanAcceptedItem(handheld, "100001"));
    // Already accepted: its message, then the next scan at once.
    handheld.Scan("100001");
    ASSERT_TRUE(handheld.AnswerDialog("Return", "the already-accepted message"));
    // A character no item code has: the range message, then the next scan.
    handheld.Scan("1000-02");
    ASSERT_TRUE(handheld.AnswerDialog("Return", "the range message"));
    ASSERT_TRUE(ScanAcceptedItem(handheld, "100002"));
    // Unknown: the service's refusal, then Yes to take it off the count.
    handheld.Scan("999999");
    ASSERT_TRUE(handheld.AnswerDialog("Return", "the refusal of 999999",
                                      DisplayHandheld::Then::AnotherDialog));
    ASSERT_TRUE(handheld.AnswerYes("Yes, take it off the count"));
    // A scan at once after the question.
    handheld.Scan("100001");
    ASSERT_TRUE(handheld.AnswerDialog("Return", "the already-accepted message after the question"));
    ASSERT_TRUE(FinishUniqueItems(handheld, "StockCorrectionResponse.xml"));
    EXPECT_EQ(handheld.StockAt("A-01-01", "JKT100", "M"), 23);
    EXPECT_TRUE(ItemPresent(handheld, 100001));
    EXPECT_TRUE(ItemPresent(handheld, 100002));
    EXPECT_FALSE(ItemPresent(handheld, 100003));
    EXPECT_EQ(handheld.StockAt("A-01-01", "JKT100", "L"), 12);
}

// The server gone while an item is checked: the network message, and the
// count stays as it was; the same item is taken once the server is back.
TEST(StockCountOnTheDisplay, ANetworkFailureDuringAnItemCheckChangesNothing) {
    DisplayHandheld handheld;
    ASSERT_TRUE(OpenStockArea(handheld) && OpenStockCount(handheld));
    ASSERT_TRUE(StartCountAt(handheld, "A-01-01"));
    ASSERT_TRUE(CountShownLine(handheld, 12));
    ASSERT_TRUE(CountShownLine(handheld, 26, AfterCount::UniqueItems));
    ASSERT_TRUE(ScanAcceptedItem(handheld, "100001"));

    handheld.StopServer();
    handheld.Scan("100002");
    // The network message and nothing else: the scanner's Enter on it must
    // not answer a question that lowers the count.
    ASSERT_TRUE(handheld.AnswerDialog("Return", "the network message"));
    handheld.StartServerAgain();
    ASSERT_TRUE(ScanAcceptedItem(handheld, "100002"));
    ASSERT_TRUE(FinishUniqueItems(handheld, "StockCorrectionResponse.xml"));
    // 26 counted: the two items and 24 pieces.
    EXPECT_EQ(handheld.StockAt("A-01-01", "JKT100", "M"), 24);
    EXPECT_TRUE(ItemPresent(handheld, 100001));
    EXPECT_TRUE(ItemPresent(handheld, 100002));
    EXPECT_FALSE(ItemPresent(handheld, 100003));
}

std::int64_t CountSessionsAt(const DisplayHandheld& handheld, std::string_view location) {
    return handheld
        .QueryInteger("SELECT COUNT(*) FROM count_sessions c "
                      "JOIN locations l ON l.id = c.location_id WHERE l.scan_code = ?1",
                      {std::string(location)})
        .value_or(-1);
}

// An accepted location stands only as long as the field shows it: a tap that
// empties the field, or a new scan, takes the acceptance away.
TEST(StockCountOnTheDisplay, AChangedScanFieldIsNoLongerAccepted) {
    DisplayHandheld handheld;
    ASSERT_TRUE(OpenStockArea(handheld) && OpenStockCount(handheld));
    ASSERT_TRUE(ScanAcceptedLocation(handheld, "A-01-03"));
    // A tap on the field empties it: it is no longer green.
    handheld.TapWindow(points::kLocationField.x, points::kLocationField.y);
    ASSERT_TRUE(handheld.WaitForPixel(points::kLocationField.x, points::kLocationField.y,
                                      points::kPlain, "the emptied field no longer green"));
    // Another code typed without Enter, then Start: no job at A-01-03.
    handheld.Type("A-01-06");
    handheld.TapWindow(points::kLocationStartButton.x, points::kLocationStartButton.y);
    // The code checked with Enter, and Enter again starts the count there.
    const auto checked = handheld.Mark("StockroomLocationResponse.xml");
    const auto line = handheld.Mark("CountLineResponse.xml");
    handheld.Key("Return");
    ASSERT_TRUE(handheld.WaitForLog(checked, "the typed code checked"));
    ASSERT_TRUE(handheld.WaitForPixel(points::kLocationField.x, points::kLocationField.y,
                                      points::kAccepted, "A-01-06 accepted"));
    handheld.Key("Return");
    ASSERT_TRUE(handheld.WaitForLog(line, "the count at A-01-06"));
    EXPECT_EQ(handheld.LogValue("CountLineResponse.xml", "SLUI").value_or(""), "A-01-06");
    EXPECT_EQ(CountSessionsAt(handheld, "A-01-03"), 0);
}

// Every scan is checked on its own: after a refused location and its message,
// and after an accepted one; the count starts where the last scan was.
TEST(StockCountOnTheDisplay, EveryScanOfTheScanLocationScreenIsCheckedOnItsOwn) {
    DisplayHandheld handheld;
    ASSERT_TRUE(OpenStockArea(handheld) && OpenStockCount(handheld));
    handheld.Scan("A-09-09");
    ASSERT_TRUE(handheld.AnswerDialog("Return", "the refusal of an unknown location"));
    ASSERT_TRUE(ScanAcceptedLocation(handheld, "A-01-03"));
    // Start has the focus now, and shows it.
    const Rect start{points::kLocationStartButton.x - 19, points::kLocationStartButton.y - 19, 38,
                     38};
    EXPECT_TRUE(handheld.WaitUntil("the focus mark on Start", [&] {
        const Screenshot shot = handheld.CaptureWindow();
        return shot.Count(start, points::kFocusMark) > 20;
    }));
    EXPECT_EQ(handheld.LogValue("StockroomLocationRequest.xml", "StockroomLocationUnique_ID")
                  .value_or(""),
              "A-01-03");
    ASSERT_TRUE(StartCountAt(handheld, "A-01-06"));
    EXPECT_EQ(handheld.LogValue("StockroomLocationRequest.xml", "StockroomLocationUnique_ID")
                  .value_or(""),
              "A-01-06");
    EXPECT_EQ(handheld.LogValue("CountLineResponse.xml", "SLUI").value_or(""), "A-01-06");
    EXPECT_EQ(CountSessionsAt(handheld, "A-01-03"), 0);
}

} // namespace
} // namespace harvo::display
