/*
 * Plays the steps of warehouse jobs on the handheld by keys, scans and menu taps. Where a step
 * ends with an answer from the server, it marks the log file that answer will change, sends the
 * input, and then waits for the file to change; a mark taken after the input could already include
 * the answer, and the wait would run out. Where a scan has to be accepted, a pixel of the field is
 * awaited too. Each step relies on the screen the one before it left, so callers chain them and
 * stop at the first false.
 */
#include "display/support/demo_steps.h"

#include <optional>

#include <gtest/gtest.h>

#include "display/support/display_handheld.h"
#include "display/support/screen_points.h"

namespace harvo::display {

namespace {

constexpr std::string_view kPickLineAnswer = "PickLineAndQuantityResponse.xml";

// The button is reached by counting Tabs from the widget that has the focus, so a change of the
// tab order changes the number. No log file is awaited here; the pixel alone tells that the screen
// has opened.
bool TabToButtonAndPress(DisplayHandheld& handheld, int tabs, std::string_view what) {
    for (int i = 0; i < tabs; ++i) {
        handheld.Key("Tab");
    }
    handheld.Key("space");
    // The scan location screen's field is empty and white, with the focus.
    return handheld.WaitForPixel(points::kLocationField.x, points::kLocationField.y, points::kPlain,
                                 what);
}

} // namespace

bool OpenStockArea(DisplayHandheld& handheld) {
    const auto settings = handheld.Mark("SettingsResponse.xml");
    handheld.Key("Return");
    return handheld.WaitForLog(settings, "Enter on the start screen");
}

bool StartPicking(DisplayHandheld& handheld) {
    const auto list = handheld.Mark("PickListResponse.xml");
    handheld.Key("Return");
    if (!handheld.WaitForLog(list, "Enter on the stockroom and area selection")) {
        return false;
    }
    // This mark waits until the list has come and still precedes the Enter that asks for the line.
    const auto line = handheld.Mark(kPickLineAnswer);
    handheld.Key("Return");
    return handheld.WaitForLog(line, "Enter on the pick list overview");
}

bool OpenStockCount(DisplayHandheld& handheld) {
    // From the stockroom list, which has the focus: area, Start Picking, Stock
    // Count.
    return TabToButtonAndPress(handheld, 3, "the scan location screen of a count");
}

bool OpenMoveStock(DisplayHandheld& handheld) {
    return TabToButtonAndPress(handheld, 4, "the scan location screen of a move");
}

bool ScanAcceptedLocation(DisplayHandheld& handheld, std::string_view code) {
    const auto answer = handheld.Mark("StockroomLocationResponse.xml");
    handheld.Scan(code);
    // The log file shows only that an answer came; the green field shows that the code was taken.
    return handheld.WaitForLog(answer, std::string("the scan of ") + std::string(code)) &&
           handheld.WaitForPixel(points::kLocationField.x, points::kLocationField.y,
                                 points::kAccepted, std::string(code) + " turning the field green");
}

bool PickShownLine(DisplayHandheld& handheld, std::string_view location, int quantity) {
    handheld.Scan(location);
    if (!handheld.WaitForPixel(points::kPickScanField.x, points::kPickScanField.y,
                               points::kAccepted,
                               std::string(location) + " accepted on the pick line")) {
        return false;
    }
    // Taken once the location is accepted and before the quantity is typed, so that only a later
    // answer ends the wait.
    const auto answer = handheld.Mark(kPickLineAnswer);
    handheld.Type(std::to_string(quantity) + "\n\n");
    return handheld.WaitForLog(answer, "the pick of " + std::string(location));
}

bool CountShownLine(DisplayHandheld& handheld, int counted, AfterCount after) {
    const auto count = handheld.Mark("StockCountResponse.xml");
    // Marked before typing as well, because the next line's answer may be written while the wait
    // for the count's own answer still runs.
    const auto next = handheld.Mark("CountLineResponse.xml");
    handheld.Type(std::to_string(counted) + "\n\n");
    if (!handheld.WaitForLog(count, "the count of " + std::to_string(counted))) {
        return false;
    }
    return after == AfterCount::UniqueItems || handheld.WaitForLog(next, "the next count line");
}

bool ScanAcceptedItem(DisplayHandheld& handheld, std::string_view code) {
    const auto answer = handheld.Mark("UniqueStockItemResponse.xml");
    handheld.Scan(code);
    return handheld.WaitForLog(answer, "the unique item " + std::string(code)) &&
           handheld.WaitForPixel(points::kItemField.x, points::kItemField.y, points::kAccepted,
                                 std::string(code) + " accepted");
}

bool FinishUniqueItems(DisplayHandheld& handheld, std::string_view answerLog) {
    const auto answer = handheld.Mark(answerLog);
    // Back, OK.
    return handheld.ChooseActionMenuItem(1, 2, "OK on the unique items") &&
           handheld.AnswerYes("Yes, all items are scanned") &&
           (answerLog.empty() || handheld.WaitForLog(answer, "the end of the unique items"));
}

bool MoveToTarget(DisplayHandheld& handheld, std::string_view target) {
    const auto checked = handheld.Mark("StockroomLocationResponse.xml");
    handheld.Scan(target);
    if (!handheld.WaitForLog(checked, "the target " + std::string(target)) ||
        !handheld.WaitForPixel(points::kTargetField.x, points::kTargetField.y, points::kAccepted,
                               std::string(target) + " accepted as the target")) {
        return false;
    }
    // A second mark, for the move itself: the answer awaited above belongs to the check of the
    // target.
    const auto moved = handheld.Mark("MoveStockResponse.xml");
    // Back, Start, Cancel.
    return handheld.ChooseActionMenuItem(1, 3, "Start on the new location") &&
           handheld.WaitForLog(moved, "the move to " + std::string(target));
}

bool PickList5001(DisplayHandheld& handheld) {
    if (!OpenStockArea(handheld) || !StartPicking(handheld) ||
        !PickShownLine(handheld, "A-01-01", 4)) {
        return false;
    }
    // A-01-02 must be counted first: the message, then its two lines.
    const auto countLine = handheld.Mark("CountLineResponse.xml");
    handheld.Scan("A-01-02");
    const std::optional<TopLevel> message = handheld.WaitForDialog();
    if (!message) {
        return false;
    }
    // Mapped and focused comes before painted.
    EXPECT_TRUE(handheld.WaitUntil("the count-first message's caption",
                                   [&] { return CaptionShown(handheld, *message); }));
    if (!handheld.AnswerDialog("Return", "the count-first message") ||
        !handheld.WaitForLog(countLine, "the count of A-01-02 starting") ||
        !CountShownLine(handheld, 10) || !CountShownLine(handheld, 3)) {
        return false;
    }
    // Back on the pick line, the location's scan goes straight to the quantity.
    return PickShownLine(handheld, "A-01-02", 2) && PickShownLine(handheld, "A-01-03", 5) &&
           PickShownLine(handheld, "A-01-04", 10);
}

// Judges by pixels. The band leaves out 10 pixels at each side, starts 2 below the top and is 14
// high; its ground colour is read at the left edge, halfway down. That colour must be a grey
// darker than 200 and fill more than half of the band, and more than 20 pixels must be pure white.
// In a dialog 200 wide the band has 180 x 14 = 2520 pixels, so over 1260 must be ground.
bool CaptionShown(DisplayHandheld& handheld, const TopLevel& dialog) {
    const Screenshot shot = handheld.x().Capture(dialog.geometry);
    const Rect band{dialog.geometry.x + 10, dialog.geometry.y + 2, dialog.geometry.width - 20, 14};
    const Rgb ground = shot.At(band.x, band.y + band.height / 2);
    const bool grey = ground.red == ground.green && ground.green == ground.blue && ground.red < 200;
    return grey && shot.Count(band, ground) > band.width * band.height / 2 &&
           shot.Count(band, Rgb{255, 255, 255}) > 20;
}

std::string LastQtyPicked(const DisplayHandheld& handheld) {
    return handheld.LogValue("PickLineAndQuantityRequest.xml", "QtyPicked").value_or("");
}

// Only a line marked done is read, so -1 tells an unfinished or unknown line, or a failed query,
// from a recorded quantity of 0.
long long RecordedPicked(const DisplayHandheld& handheld, int list, int sequence) {
    return handheld
        .QueryInteger("SELECT l.quantity_picked FROM pick_lines l "
                      "JOIN pick_lists p ON p.id = l.pick_list_id "
                      "WHERE p.number = ?1 AND l.sequence = ?2 AND l.done = 1",
                      {std::to_string(list), std::to_string(sequence)})
        .value_or(-1);
}

} // namespace harvo::display
