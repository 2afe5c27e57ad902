// The screens of the README as an operator sees them on the real display: each
// flow is walked by keys and taps and every screen is saved under
// <build>/display-artifacts/<test>/, where docs/screenshots are taken from.
#include <string>

#include <gtest/gtest.h>

#include "display/support/demo_steps.h"
#include "display/support/display_handheld.h"
#include "display/support/screen_points.h"

namespace harvo::display {
namespace {

constexpr points::Point kSystemPage{180, 239};

// The count stands in for the whole picture: two screens with equally many plain pixels look the
// same to Shoot, so it suits steps that change how much white is shown.
int WhitePixels(const DisplayHandheld& handheld) {
    const Screenshot shot = handheld.CaptureWindow();
    return shot.Count(shot.area(), points::kPlain);
}

// Saves the window once it shows something else than before the last action
// (counted by its white pixels) and has settled: an answer's log is written
// before the screen that shows it is drawn.
void Shoot(DisplayHandheld& handheld, int before, std::string_view name) {
    // No count is negative, so the first capture cannot settle and at least two are compared.
    int last = -1;
    EXPECT_TRUE(handheld.WaitUntil(std::string(name) + " drawn", [&] {
        const int now = WhitePixels(handheld);
        // Two captures in a row must agree, and on another count than the old screen's. With
        // before at 50000, captures of 50000, 50000, 61000 and 61000 settle at the fourth: the
        // first pair agrees but is still the old screen.
        const bool settled = now == last && now != before;
        last = now;
        return settled;
    }));
    // A failed wait is only an EXPECT, so the picture is saved even then and shows where the
    // screen stood.
    handheld.SaveScreenshot(name);
}

TEST(ScreenshotsOnTheDisplay, PickingScreensAreShownAndSaved) {
    DisplayHandheld handheld;
    // Nothing came before the start screen, and -1 matches no count, so it only has to settle.
    Shoot(handheld, -1, "start_screen");
    // Read before the action: taken afterwards it could already be the new screen's count, and
    // Shoot would wait for a change that has happened.
    int before = WhitePixels(handheld);
    ASSERT_TRUE(OpenStockArea(handheld));
    Shoot(handheld, before, "picking_stock_area");
    before = WhitePixels(handheld);
    // Marked before the key, so that a quick answer still counts as new.
    const auto list = handheld.Mark("PickListResponse.xml");
    handheld.Key("Return");
    ASSERT_TRUE(handheld.WaitForLog(list, "the pick list"));
    Shoot(handheld, before, "picking_pick_list");
    before = WhitePixels(handheld);
    const auto line = handheld.Mark("PickLineAndQuantityResponse.xml");
    handheld.Key("Return");
    ASSERT_TRUE(handheld.WaitForLog(line, "the first pick line"));
    Shoot(handheld, before, "picking_confirm");
    handheld.Scan("A-01-05");
    // The refused colour proves that the result is drawn, so the picture is saved without Shoot.
    ASSERT_TRUE(handheld.WaitForPixel(points::kPickScanField.x, points::kPickScanField.y,
                                      points::kRefused, "a wrong location turning red"));
    handheld.SaveScreenshot("picking_wrong_location");
}

TEST(ScreenshotsOnTheDisplay, CountScreensAreShownAndSaved) {
    DisplayHandheld handheld;
    ASSERT_TRUE(OpenStockArea(handheld) && OpenStockCount(handheld));
    ASSERT_TRUE(ScanAcceptedLocation(handheld, "A-01-01"));
    handheld.SaveScreenshot("stock_count_scan_location");
    const auto first = handheld.Mark("CountLineResponse.xml");
    handheld.Key("Return");
    ASSERT_TRUE(handheld.WaitForLog(first, "the first count line"));
    ASSERT_TRUE(CountShownLine(handheld, 12));
    // JKT100 M: 26 counted of 27 expected, so its unique items are scanned.
    int before = WhitePixels(handheld);
    // No Enter yet: the picture shows the typed count before it is checked.
    handheld.Type("26");
    Shoot(handheld, before, "stock_count_confirm_counted");
    const auto count = handheld.Mark("StockCountResponse.xml");
    // The first Enter checks the quantity, the second saves it and brings the answer waited for.
    handheld.Type("\n\n");
    ASSERT_TRUE(handheld.WaitForLog(count, "the count of 26"));
    ASSERT_TRUE(ScanAcceptedItem(handheld, "100001"));
    handheld.SaveScreenshot("stock_count_scan_unique_items");
}

TEST(ScreenshotsOnTheDisplay, MoveScreensAreShownAndSaved) {
    DisplayHandheld handheld;
    ASSERT_TRUE(OpenStockArea(handheld) && OpenMoveStock(handheld));
    ASSERT_TRUE(ScanAcceptedLocation(handheld, "A-01-02"));
    handheld.SaveScreenshot("move_scan_location");
    int before = WhitePixels(handheld);
    const auto items = handheld.Mark("StockedItemsResponse.xml");
    handheld.Key("Return");
    ASSERT_TRUE(handheld.WaitForLog(items, "the stocked items of A-01-02"));
    Shoot(handheld, before, "move_select_product");
    // Back, Start.
    ASSERT_TRUE(handheld.ChooseActionMenuItem(1, 2, "Start on the product selection"));
    // The quantity screen must be up before its white pixels are counted; otherwise Shoot could
    // take the still empty screen for the one showing the 4.
    ASSERT_TRUE(handheld.WaitForPixel(points::kCountField.x, points::kCountField.y, points::kPlain,
                                      "the quantity to move"));
    before = WhitePixels(handheld);
    handheld.Type("4");
    Shoot(handheld, before, "move_confirm_quantity");
    before = WhitePixels(handheld);
    handheld.Type("\n\n");
    ASSERT_TRUE(handheld.WaitForPixel(points::kItemField.x, points::kItemField.y, points::kPlain,
                                      "the unique items to move"));
    Shoot(handheld, before, "move_scan_unique_items");
    ASSERT_TRUE(FinishUniqueItems(handheld, {}));
    const auto target = handheld.Mark("StockroomLocationResponse.xml");
    handheld.Scan("A-03-01");
    ASSERT_TRUE(handheld.WaitForLog(target, "the target A-03-01"));
    // The answer's log comes before the drawing, so the green field is awaited too. The walk ends
    // here, with the target accepted but not confirmed.
    ASSERT_TRUE(handheld.WaitForPixel(points::kTargetField.x, points::kTargetField.y,
                                      points::kAccepted, "A-03-01 accepted as the target"));
    handheld.SaveScreenshot("move_select_new_location");
}

TEST(ScreenshotsOnTheDisplay, SettingsScreensAreShownAndSaved) {
    DisplayHandheld handheld;
    int before = WhitePixels(handheld);
    handheld.TapWindow(points::kSettingsButton.x, points::kSettingsButton.y);
    // The password is typed only once its dialog is up, or the keys would go to the start screen.
    ASSERT_TRUE(handheld.WaitForDialog());
    handheld.Type("386\n");
    ASSERT_TRUE(handheld.WaitForMainWindowFocus("the settings password"));
    Shoot(handheld, before, "settings_user");
    // Counted anew on the user page, so that this page is not mistaken for the system page after
    // the tap.
    before = WhitePixels(handheld);
    handheld.TapWindow(kSystemPage.x, kSystemPage.y);
    Shoot(handheld, before, "settings_system");
}

} // namespace
} // namespace harvo::display
