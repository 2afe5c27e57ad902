// The shipped languages on the real display: the pick screen of each is drawn
// in its own texts, and one pick, one count and one move are done by keys in
// German and in Polish, whose long words and letters test the screen most.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "display/support/demo_steps.h"
#include "display/support/display_handheld.h"
#include "display/support/screen_points.h"
#include "storage/activity_log.h"
#include "storage/code_page.h"
#include "support/shipped_languages.h"

namespace harvo::display {
namespace {

// The screen between the title bar (with its clock) and the menu bar.
const Rect kScreenBody{0, 26, 240, 268};

std::string SourceDir() {
    const char* dir = std::getenv("HARVO_SOURCE_DIR");
    return dir != nullptr ? dir : ".";
}

// The settings file holds the name in Windows-1252, as the handheld writes it.
DisplayHandheld::Options InLanguage(const std::string& language) {
    DisplayHandheld::Options options;
    options.language = Utf8ToWindows1252(language);
    return options;
}

int DifferingPixels(const Screenshot& one, const Screenshot& other) {
    int differing = 0;
    for (int y = kScreenBody.y; y < kScreenBody.y + kScreenBody.height; ++y) {
        for (int x = kScreenBody.x; x < kScreenBody.x + kScreenBody.width; ++x) {
            differing += one.At(x, y) == other.At(x, y) ? 0 : 1;
        }
    }
    return differing;
}

// The first line of list 5001 as the operator gets it (the stockroom and area
// selection, Enter on the pick list, Enter on its overview), once it is drawn
// and has stopped changing: the line's Cancel, a red cross, stands where the
// overview has no button, and an answer's log is written before the screen
// that shows it is drawn.
Screenshot FirstPickLine(DisplayHandheld& handheld) {
    EXPECT_TRUE(OpenStockArea(handheld) && StartPicking(handheld));
    const points::Point cancel = points::BottomButton(2);
    Screenshot last = handheld.CaptureWindow(kScreenBody);
    Screenshot now = last;
    EXPECT_TRUE(handheld.WaitUntil("the first pick line drawn", [&] {
        now = handheld.CaptureWindow(kScreenBody);
        const Rgb cross = now.At(cancel.x, cancel.y);
        const bool settled = cross.red > 150 && cross.green < 100 && cross.blue < 100 &&
                             DifferingPixels(now, last) == 0;
        last = now;
        return settled;
    }));
    return now;
}

// The activity log names a translation file that lacks texts; a whole file
// leaves no line there.
std::string ActivityLog(const DisplayHandheld& handheld) {
    const std::string path = ActivityLogPath("");
    return handheld.ReadLog(path.substr(path.rfind('\\') + 1));
}

class LanguageOnTheDisplay : public ::testing::TestWithParam<std::string> {};

// Saved as display-artifacts/<case>/picking_confirm_<language>.png, which
// scripts/update-screenshots takes into docs/screenshots.
TEST_P(LanguageOnTheDisplay, ThePickScreenShowsTheLanguagesOwnTexts) {
    Screenshot english = [] {
        DisplayHandheld handheld;
        return FirstPickLine(handheld);
    }();
    DisplayHandheld handheld(InLanguage(GetParam()));
    const Screenshot shown = FirstPickLine(handheld);
    handheld.SaveScreenshot("picking_confirm_" + test::LanguageTestName(GetParam()));
    if (GetParam() != "English") {
        EXPECT_GT(DifferingPixels(shown, english), 200);
    }
    EXPECT_EQ(ActivityLog(handheld).find("translation file"), std::string::npos)
        << ActivityLog(handheld);
}

INSTANTIATE_TEST_SUITE_P(EveryLanguage, LanguageOnTheDisplay,
                         ::testing::ValuesIn(test::ShippedLanguages(SourceDir())),
                         [](const auto& info) { return test::LanguageTestName(info.param); });

class JobsOnTheDisplay : public ::testing::TestWithParam<std::string> {};

TEST_P(JobsOnTheDisplay, APickACountAndAMoveAreDoneByKeys) {
    {
        SCOPED_TRACE("pick");
        DisplayHandheld handheld(InLanguage(GetParam()));
        FirstPickLine(handheld);
        ASSERT_TRUE(PickShownLine(handheld, "A-01-01", 4));
        EXPECT_EQ(RecordedPicked(handheld, 5001, 10), 4);
        EXPECT_EQ(ActivityLog(handheld).find("translation file"), std::string::npos)
            << ActivityLog(handheld);
    }
    {
        SCOPED_TRACE("count");
        DisplayHandheld handheld(InLanguage(GetParam()));
        ASSERT_TRUE(OpenStockArea(handheld) && OpenStockCount(handheld));
        ASSERT_TRUE(ScanAcceptedLocation(handheld, "A-01-02"));
        const auto line = handheld.Mark("CountLineResponse.xml");
        handheld.Key("Return");
        ASSERT_TRUE(handheld.WaitForLog(line, "the first count line"));
        ASSERT_TRUE(CountShownLine(handheld, 10));
        EXPECT_EQ(handheld.LogValue("StockCountRequest.xml", "QtyCounted").value_or(""), "10");
        EXPECT_EQ(handheld.StockAt("A-01-02", "BTS200", "42"), 10);
    }
    {
        SCOPED_TRACE("move");
        DisplayHandheld handheld(InLanguage(GetParam()));
        ASSERT_TRUE(OpenStockArea(handheld) && OpenMoveStock(handheld));
        ASSERT_TRUE(ScanAcceptedLocation(handheld, "A-01-05"));
        const auto items = handheld.Mark("StockedItemsResponse.xml");
        handheld.Key("Return");
        ASSERT_TRUE(handheld.WaitForLog(items, "the stocked items of A-01-05"));
        ASSERT_TRUE(ScanAcceptedItem(handheld, "100051"));
        ASSERT_TRUE(ScanAcceptedItem(handheld, "100052"));
        ASSERT_TRUE(FinishUniqueItems(handheld, {}));
        ASSERT_TRUE(MoveToTarget(handheld, "A-03-02"));
        EXPECT_EQ(handheld.UniqueItemsPresentAt("A-03-02"), 2);
    }
}

INSTANTIATE_TEST_SUITE_P(LongWords, JobsOnTheDisplay, ::testing::Values("Deutsch", "Polski"),
                         [](const auto& info) { return info.param; });

} // namespace
} // namespace harvo::display
