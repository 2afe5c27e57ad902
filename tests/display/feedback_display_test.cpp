// Outcomes an operator must not miss, seen on the real display.
#include <gtest/gtest.h>

#include "display/support/demo_steps.h"
#include "display/support/display_handheld.h"
#include "display/support/screen_points.h"

namespace harvo::display {
namespace {

// Counts 12 and then 26 at A-01-01, the second count leading to the unique items, then scans one
// item twice: the first scan must be accepted, the second must open a message and leave the field
// red.
TEST(FeedbackOnTheDisplay, AUniqueItemScannedTwiceIsRefusedInRedAfterItsMessage) {
    DisplayHandheld handheld;
    ASSERT_TRUE(OpenStockArea(handheld) && OpenStockCount(handheld));
    ASSERT_TRUE(ScanAcceptedLocation(handheld, "A-01-01"));
    // Marked before Enter is pressed, so the wait below is for an answer logged after this point.
    const auto first = handheld.Mark("CountLineResponse.xml");
    handheld.Key("Return");
    ASSERT_TRUE(handheld.WaitForLog(first, "the first count line"));
    ASSERT_TRUE(CountShownLine(handheld, 12));
    ASSERT_TRUE(CountShownLine(handheld, 26, AfterCount::UniqueItems));
    ASSERT_TRUE(ScanAcceptedItem(handheld, "100001"));
    // A plain scan, because the helper used for the first one expects the item to be accepted.
    handheld.Scan("100001");
    ASSERT_TRUE(handheld.WaitForDialog());
    ASSERT_TRUE(handheld.AnswerDialog("Return", "the item already accepted"));
    EXPECT_TRUE(handheld.WaitForPixel(points::kItemField.x, points::kItemField.y, points::kRefused,
                                      "the field red for the second scan"));
}

} // namespace
} // namespace harvo::display
