// The settings screen on the real display: a new language saved through the
// Action menu shows after a restart, and the arrow keys edit a field after a
// message box.
#include <string>

#include <gtest/gtest.h>

#include "display/support/display_handheld.h"
#include "display/support/screen_points.h"

namespace harvo::display {
namespace {

constexpr points::Point kLanguageList{160, 65};
constexpr points::Point kSystemPage{180, 239};
constexpr points::Point kPortFieldEnd{184, 176};
const Rect kMenuBar{0, 294, 240, 26};

// Start screen: the gear, the password and Enter.
bool OpenSettings(DisplayHandheld& handheld) {
    handheld.TapWindow(points::kSettingsButton.x, points::kSettingsButton.y);
    if (!handheld.WaitForDialog()) {
        return false;
    }
    handheld.Type("386\n");
    return handheld.WaitForMainWindowFocus("the settings password");
}

// OK through the Action menu (OK, Cancel, Test) saves the settings file.
bool SaveSettings(DisplayHandheld& handheld) {
    const auto file = handheld.MarkFile("Program Files/Harvo/Harvo.properties");
    return handheld.ChooseActionMenuItem(0, 3, "OK on the settings screen") &&
           handheld.WaitForLog(file, "the settings saved");
}

std::string SettingOf(const DisplayHandheld& handheld, const std::string& key) {
    const std::string text = handheld.ReadSettingsFile();
    const std::size_t at = text.find(key + "=");
    if (at == std::string::npos) {
        return {};
    }
    const std::size_t start = at + key.size() + 1;
    return text.substr(start, text.find_first_of("\r\n", start) - start);
}

TEST(SettingsOnTheDisplay, ANewLanguageShowsAfterARestart) {
    DisplayHandheld handheld;
    const Screenshot english = handheld.CaptureWindow();
    ASSERT_TRUE(OpenSettings(handheld));
    // The language list by a tap, French by its first letter and Enter: a
    // name with a letter beyond ASCII, kept in the file in Windows-1252 and
    // found again after the restart.
    handheld.TapWindow(kLanguageList.x, kLanguageList.y);
    ASSERT_TRUE(handheld.WaitForPopup());
    handheld.Type("f");
    handheld.Key("Return");
    ASSERT_TRUE(
        handheld.WaitUntil("the language list to close", [&] { return !handheld.Popup(); }));
    ASSERT_TRUE(SaveSettings(handheld));
    EXPECT_EQ(SettingOf(handheld, "Language"), "Fran\xE7"
                                               "ais");

    // App > Exit by keys (Back is gray on the start screen), then a new start.
    ASSERT_TRUE(handheld.ChooseAppMenuItemByKeys(1, "Exit"));
    ASSERT_EQ(handheld.WaitForClientExit(), 0);
    handheld.StartClient();
    // The menu bar's texts are French now: they differ from the English ones.
    ASSERT_TRUE(handheld.WaitUntil("the menu bar in another language", [&] {
        const Screenshot now = handheld.CaptureWindow();
        int differing = 0;
        for (int y = kMenuBar.y; y < kMenuBar.y + kMenuBar.height; ++y) {
            for (int x = kMenuBar.x; x < kMenuBar.x + kMenuBar.width; ++x) {
                differing += now.At(x, y) == english.At(x, y) ? 0 : 1;
            }
        }
        return differing > 50;
    }));
}

// A refused port shows a message box; the arrow keys then move the caret in
// the field instead of saving and leaving the screen.
TEST(SettingsOnTheDisplay, ArrowKeysMoveTheCaretAfterAMessageBox) {
    DisplayHandheld handheld;
    const std::string port = std::to_string(handheld.port());
    ASSERT_TRUE(OpenSettings(handheld));
    handheld.TapWindow(kSystemPage.x, kSystemPage.y);
    handheld.TapWindow(kPortFieldEnd.x, kPortFieldEnd.y);
    // Six digits: no port, refused as it is typed.
    handheld.Type("9");
    ASSERT_TRUE(handheld.AnswerDialog("Return", "the refused port's message"));
    // The port typed anew with a slip mended by Left: the caret moves back
    // one place and the missing digit goes in before the last one.
    const auto file = handheld.MarkFile("Program Files/Harvo/Harvo.properties");
    handheld.ControlKey("a");
    handheld.Type(port.substr(0, port.size() - 2) + port.back());
    handheld.Key("Left");
    handheld.Type(port.substr(port.size() - 2, 1));
    EXPECT_FALSE(handheld.Changed(file)) << "Left saved the settings";
    ASSERT_TRUE(SaveSettings(handheld));
    EXPECT_EQ(SettingOf(handheld, "PortNumber"), port);
}

} // namespace
} // namespace harvo::display
