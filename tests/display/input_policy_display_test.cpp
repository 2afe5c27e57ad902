// The window's input policy on the real display, with answers slowed to
// 1.5 s as on a warehouse network and scans at scanner speed (1 ms between
// keys): keys typed during a call are dropped whole and noted, never acted on
// by the screen that follows or by a dialog; a dialog takes only keys pressed
// after it is shown and a question that destroys data answers No to Enter;
// after taps and dialogs the next scan lands in the screen's field.
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "display/support/demo_steps.h"
#include "display/support/display_handheld.h"
#include "display/support/screen_points.h"

namespace harvo::display {
namespace {

using namespace std::chrono_literals;

constexpr auto kSlow = 1500ms;

DisplayHandheld::Options Slow(std::string language = "English") {
    DisplayHandheld::Options options;
    options.answerDelay = kSlow;
    options.language = std::move(language);
    return options;
}

// The note of a scan not taken: red text in the bottom bar beside the
// buttons, or the red title strip where the buttons fill the bar.
bool BarNoteShown(const DisplayHandheld& handheld) {
    const Screenshot bar = handheld.CaptureWindow(Rect{0, 250, 240, 44});
    const Screenshot title = handheld.CaptureWindow(Rect{0, 0, 240, 26});
    return bar.Count(bar.area(), Rgb{200, 0, 0}) > 10 ||
           title.Count(title.area(), Rgb{200, 0, 0}) > 1000;
}

bool StartCountAt(DisplayHandheld& handheld, std::string_view location) {
    const auto line = handheld.Mark("CountLineResponse.xml");
    if (!ScanAcceptedLocation(handheld, location)) {
        return false;
    }
    handheld.Key("Return");
    return handheld.WaitForLog(line, "the first count line at " + std::string(location));
}

// Three Enters at scanner speed on the start screen open the stockroom
// selection only: the settings call shows the busy sign, the two Enters
// typed meanwhile start nothing.
TEST(InputPolicyOnTheDisplay, EntersTypedDuringACallActOnNoScreenThatFollows) {
    DisplayHandheld handheld(Slow());
    const auto settings = handheld.Mark("SettingsResponse.xml");
    handheld.Burst("\n\n\n");
    ASSERT_TRUE(handheld.WaitForBusy("the settings call"));
    EXPECT_FALSE(handheld.Changed(settings));
    ASSERT_TRUE(handheld.WaitForLog(settings, "the settings"));
    EXPECT_FALSE(handheld.Busy());
    EXPECT_FALSE(handheld.Mark("PickListRequest.xml").existed);
    // The stockroom list has the focus: Enter now starts picking.
    const auto list = handheld.Mark("PickListResponse.xml");
    handheld.Key("Return");
    ASSERT_TRUE(handheld.WaitForLog(list, "Enter on the stockroom selection"));
}

// A scan typed while a pick is confirmed is not handed to the next line
// (A-01-02 would have to be counted first and open that message): it is
// dropped with a note, and the next scan is taken. In both languages.
TEST(InputPolicyOnTheDisplay, AScanDuringAPickConfirmationIsDroppedWholeAndNoted) {
    for (const char* language : {"English", "Nederlands"}) {
        SCOPED_TRACE(language);
        DisplayHandheld handheld(Slow(language));
        ASSERT_TRUE(OpenStockArea(handheld) && StartPicking(handheld));
        handheld.Scan("A-01-01");
        ASSERT_TRUE(handheld.WaitForPixel(points::kPickScanField.x, points::kPickScanField.y,
                                          points::kAccepted, "A-01-01 accepted"));
        const auto pick = handheld.Mark("PickLineAndQuantityResponse.xml");
        handheld.Burst("4\n\n");
        ASSERT_TRUE(handheld.WaitForBusy("the pick confirmation"));
        handheld.Scan("A-01-02");
        ASSERT_TRUE(handheld.WaitForLog(pick, "the pick of A-01-01"));
        EXPECT_FALSE(handheld.Dialog().has_value()) << "the dropped scan reached the next line";
        EXPECT_TRUE(BarNoteShown(handheld));
        EXPECT_NE(handheld.PixelAt(points::kPickScanField.x, points::kPickScanField.y),
                  points::kAccepted);
        EXPECT_EQ(RecordedPicked(handheld, 5001, 10), 4);
        // Scanned again, it is taken: A-01-02 is to be counted first.
        handheld.Scan("A-01-02");
        ASSERT_TRUE(handheld.WaitForDialog().has_value());
    }
}

// A refused item's check is slow; two scans typed meanwhile are not sent,
// the server's message takes only a key pressed after it is shown, and the
// question that lowers the count answers No to the scanner's Enter.
TEST(InputPolicyOnTheDisplay, QuickScansNeitherAnswerTheQuestionNorLowerTheCount) {
    DisplayHandheld handheld(Slow());
    ASSERT_TRUE(OpenStockArea(handheld) && OpenStockCount(handheld));
    ASSERT_TRUE(StartCountAt(handheld, "A-01-01"));
    ASSERT_TRUE(CountShownLine(handheld, 12));
    ASSERT_TRUE(CountShownLine(handheld, 26, AfterCount::UniqueItems));
    const auto checked = handheld.Mark("UniqueStockItemRequest.xml");
    handheld.Burst("999999\n100002\n100002\n");
    ASSERT_TRUE(handheld.WaitForDialog().has_value());
    const int sent = handheld.requestsSent();
    ASSERT_TRUE(handheld.AnswerDialog("Return", "the refusal of 999999",
                                      DisplayHandheld::Then::AnotherDialog));
    // Enter on the question is No.
    ASSERT_TRUE(handheld.AnswerDialog("Return", "No, keep the count"));
    EXPECT_EQ(handheld.requestsSent(), sent);
    EXPECT_TRUE(handheld.Changed(checked));
    EXPECT_NE(handheld.ReadLog("UniqueStockItemRequest.xml").find("999999"), std::string::npos)
        << "a scan typed during the check was sent";
    ASSERT_TRUE(ScanAcceptedItem(handheld, "100002"));
    ASSERT_TRUE(ScanAcceptedItem(handheld, "100001"));
    // OK, Enter on "all scanned?" is No too: nothing is sent.
    const int beforeOk = handheld.requestsSent();
    ASSERT_TRUE(handheld.ChooseActionMenuItem(1, 2, "OK on the unique items"));
    ASSERT_TRUE(handheld.AnswerDialog("Return", "No, not all scanned"));
    EXPECT_EQ(handheld.requestsSent(), beforeOk);
    ASSERT_TRUE(FinishUniqueItems(handheld, "StockCorrectionResponse.xml"));
    // 26 counted, two items scanned: 24 pieces and the two items.
    EXPECT_EQ(handheld.StockAt("A-01-01", "JKT100", "M"), 24);
}

// After a tap on a bottom-bar button and the dialog it opens, the next scan
// goes into the screen's field and is checked.
TEST(InputPolicyOnTheDisplay, AScanRightAfterATapAndItsDialogLands) {
    DisplayHandheld handheld;
    ASSERT_TRUE(OpenStockArea(handheld) && OpenStockCount(handheld));
    ASSERT_TRUE(StartCountAt(handheld, "A-01-01"));
    ASSERT_TRUE(CountShownLine(handheld, 12));
    ASSERT_TRUE(CountShownLine(handheld, 26, AfterCount::UniqueItems));
    // OK tapped, No to "all scanned?", then a scan at once.
    handheld.TapWindow(points::BottomButton(1).x, points::BottomButton(1).y);
    ASSERT_TRUE(handheld.AnswerDialog("Return", "No, not all scanned"));
    ASSERT_TRUE(ScanAcceptedItem(handheld, "100001"));
    // The already-accepted message, then a scan at once.
    handheld.Scan("100001");
    ASSERT_TRUE(handheld.AnswerDialog("Return", "the already-accepted message"));
    ASSERT_TRUE(ScanAcceptedItem(handheld, "100002"));
}

// On the target screen of a move: after the "same location" message and
// after a tap on Cancel, the next scan lands in the target field.
TEST(InputPolicyOnTheDisplay, ScansLandOnTheTargetScreenAfterItsMessageAndCancel) {
    DisplayHandheld handheld;
    ASSERT_TRUE(OpenStockArea(handheld) && OpenMoveStock(handheld));
    const auto items = handheld.Mark("StockedItemsResponse.xml");
    ASSERT_TRUE(ScanAcceptedLocation(handheld, "A-01-02"));
    handheld.Key("Return");
    ASSERT_TRUE(handheld.WaitForLog(items, "the stocked items of A-01-02"));
    ASSERT_TRUE(handheld.ChooseActionMenuItem(1, 2, "Start on the product selection"));
    handheld.Type("4\n\n");
    ASSERT_TRUE(FinishUniqueItems(handheld, {}));
    // The source as the target: Start (Back, Start, Cancel) says they are
    // the same.
    handheld.Scan("A-01-02");
    ASSERT_TRUE(handheld.WaitForPixel(points::kTargetField.x, points::kTargetField.y,
                                      points::kAccepted, "A-01-02 as the target"));
    ASSERT_TRUE(handheld.ChooseActionMenuItem(1, 3, "Start to the source itself"));
    ASSERT_TRUE(handheld.AnswerDialog("Return", "the same-location message"));
    const auto checked = handheld.Mark("StockroomLocationResponse.xml");
    handheld.Scan("A-03-01");
    ASSERT_TRUE(handheld.WaitForLog(checked, "the target after the message"));
    ASSERT_TRUE(handheld.WaitForPixel(points::kTargetField.x, points::kTargetField.y,
                                      points::kAccepted, "A-03-01 accepted after the message"));
    // Cancel tapped: the field empties and keeps the focus.
    handheld.TapWindow(points::BottomButton(2).x, points::BottomButton(2).y);
    ASSERT_TRUE(handheld.WaitForPixel(points::kTargetField.x, points::kTargetField.y,
                                      points::kPlain, "the target emptied by Cancel"));
    ASSERT_TRUE(MoveToTarget(handheld, "A-03-01"));
    EXPECT_EQ(handheld.StockAt("A-03-01", "BTS200", "42"), 4);
}

// The stockroom screen opens with its list focused, and a scan there chooses
// no row: it is refused with a note and Enter does not start picking.
TEST(InputPolicyOnTheDisplay, TheStockroomListHasTheFocusAndTakesNoScan) {
    DisplayHandheld handheld;
    ASSERT_TRUE(OpenStockArea(handheld));
    const auto list = handheld.Mark("PickListRequest.xml");
    handheld.Scan("S-01-03");
    ASSERT_TRUE(
        handheld.WaitUntil("the note of the refused scan", [&] { return BarNoteShown(handheld); }));
    EXPECT_FALSE(handheld.Changed(list));
    // Three Tabs from the list reach Stock Count.
    ASSERT_TRUE(OpenStockCount(handheld));
}

// A location scanned into the counted quantity is refused whole: the field
// shows red and empty, and Enter sends nothing; the count typed after it is
// saved as typed.
TEST(InputPolicyOnTheDisplay, ALocationScannedIntoTheCountIsRefusedRed) {
    DisplayHandheld handheld;
    ASSERT_TRUE(OpenStockArea(handheld) && OpenStockCount(handheld));
    ASSERT_TRUE(StartCountAt(handheld, "A-01-03"));
    const auto count = handheld.Mark("StockCountRequest.xml");
    handheld.Scan("A-01-03");
    ASSERT_TRUE(handheld.WaitForPixel(points::kCountField.x, points::kCountField.y,
                                      points::kRefused, "the refused scan in the count"));
    handheld.DeliberateKey("Return");
    handheld.DeliberateKey("Return");
    ASSERT_TRUE(CountShownLine(handheld, 40));
    EXPECT_EQ(handheld.LogValue("StockCountRequest.xml", "QtyCounted").value_or(""), "40");
    EXPECT_TRUE(handheld.Changed(count));
}

// With the on-screen keyboard up, one tap on Save in the bar above it saves
// the count: the tap leaves the focus in the field, so the keyboard and the
// bar stay where they are.
TEST(InputPolicyOnTheDisplay, ATapOnTheBarWithTheKeyboardUpWorksAtOnce) {
    DisplayHandheld::Options options;
    options.showScreenKeyboard = "Y";
    DisplayHandheld handheld(options);
    ASSERT_TRUE(OpenStockArea(handheld) && OpenStockCount(handheld));
    ASSERT_TRUE(StartCountAt(handheld, "A-01-03"));
    handheld.Type("40\n");
    const auto count = handheld.Mark("StockCountResponse.xml");
    // The bar stands on the keyboard's upper edge (the content's 221 pixels
    // less the keyboard's 80, below the title strip): Save is its second
    // button.
    constexpr int kBarButtonY = 26 + 221 - 80 + 3 + 19;
    handheld.TapWindow(points::BottomButton(1).x, kBarButtonY);
    ASSERT_TRUE(handheld.WaitForLog(count, "one tap on Save"));
    EXPECT_EQ(handheld.LogValue("StockCountRequest.xml", "QtyCounted").value_or(""), "40");
}

// The server stopped in the middle of a pick list: the pick fails with the
// network message and changes nothing; once it is back, the same line is
// picked.
TEST(InputPolicyOnTheDisplay, AServerStoppedMidListLosesAndInventsNothing) {
    DisplayHandheld handheld(Slow());
    ASSERT_TRUE(OpenStockArea(handheld) && StartPicking(handheld));
    handheld.StopServer();
    handheld.Scan("A-01-01");
    ASSERT_TRUE(handheld.WaitForPixel(points::kPickScanField.x, points::kPickScanField.y,
                                      points::kAccepted, "A-01-01 accepted"));
    handheld.Burst("4\n\n");
    ASSERT_TRUE(handheld.AnswerDialog("Return", "the network message"));
    handheld.StartServerAgain();
    EXPECT_EQ(RecordedPicked(handheld, 5001, 10), -1);
    EXPECT_EQ(handheld.StockAt("A-01-01", "JKT100", "M"), 24);
    const auto pick = handheld.Mark("PickLineAndQuantityResponse.xml");
    handheld.Burst("\n");
    ASSERT_TRUE(handheld.WaitForLog(pick, "the pick once the server is back"));
    EXPECT_EQ(RecordedPicked(handheld, 5001, 10), 4);
    EXPECT_EQ(handheld.StockAt("A-01-01", "JKT100", "M"), 20);
}

// The same in a count and in a move: the save or the move fails while the
// server is gone, and once it is back it is done once.
TEST(InputPolicyOnTheDisplay, AServerStoppedMidCountOrMoveLosesAndDoublesNothing) {
    {
        SCOPED_TRACE("count");
        DisplayHandheld handheld(Slow());
        ASSERT_TRUE(OpenStockArea(handheld) && OpenStockCount(handheld));
        ASSERT_TRUE(StartCountAt(handheld, "A-01-03"));
        handheld.StopServer();
        handheld.Burst("38\n\n");
        ASSERT_TRUE(handheld.AnswerDialog("Return", "the network message of the count"));
        handheld.StartServerAgain();
        EXPECT_EQ(handheld.StockAt("A-01-03"), 40);
        ASSERT_TRUE(CountShownLine(handheld, 38, AfterCount::UniqueItems));
        EXPECT_EQ(handheld.LogValue("StockCountRequest.xml", "QtyCounted").value_or(""), "38");
    }
    {
        SCOPED_TRACE("move");
        DisplayHandheld handheld(Slow());
        ASSERT_TRUE(OpenStockArea(handheld) && OpenMoveStock(handheld));
        const auto items = handheld.Mark("StockedItemsResponse.xml");
        ASSERT_TRUE(ScanAcceptedLocation(handheld, "A-01-02"));
        handheld.Key("Return");
        ASSERT_TRUE(handheld.WaitForLog(items, "the stocked items of A-01-02"));
        ASSERT_TRUE(handheld.ChooseActionMenuItem(1, 2, "Start on the product selection"));
        handheld.Burst("4\n\n");
        ASSERT_TRUE(FinishUniqueItems(handheld, {}));
        const auto checked = handheld.Mark("StockroomLocationResponse.xml");
        handheld.Scan("A-03-01");
        ASSERT_TRUE(handheld.WaitForLog(checked, "the target A-03-01"));
        handheld.StopServer();
        ASSERT_TRUE(handheld.ChooseActionMenuItem(1, 3, "Start while the server is gone"));
        ASSERT_TRUE(handheld.AnswerDialog("Return", "the network message of the move"));
        handheld.StartServerAgain();
        EXPECT_EQ(handheld.StockAt("A-03-01", "BTS200", "42"), 0);
        ASSERT_TRUE(MoveToTarget(handheld, "A-03-01"));
        EXPECT_EQ(handheld.StockAt("A-03-01", "BTS200", "42"), 4);
    }
}

} // namespace
} // namespace harvo::display
