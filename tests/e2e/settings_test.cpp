/*
 * Drives the settings screen of the handheld program against a running server, with the presses
 * and keys an operator would use. The helpers follow one another: OpenSettings gets past the
 * password, ShowSystemPage turns to the second tab, and Retype then replaces one field there. The
 * first test compares the notices, the document and the settings file around a connection test,
 * once with an accepted and once with a refused device code. The second starts from a file that
 * names no server, fills it in, tests, saves with OK and goes on to the stock area screen.
 */
#include <string>
#include <vector>

#include <QLineEdit>
#include <QTabBar>
#include <QTest>

#include <gtest/gtest.h>

#include "e2e/support/handheld_session.h"
#include "screens/form_view.h"
#include "screens/harvo_form_view.h"
#include "screens/setting_view.h"
#include "storage/settings_file.h"
#include "storage/translation_table.h"

namespace harvo {
namespace {

using Kind = test::ScriptedDialogHost::Kind;

constexpr char kSettingsFile[] = "\\Program Files\\Harvo\\Harvo.properties";

// Returns void because the ASSERT macros need it. A failed one leaves only the helper, and the
// calling test runs on.
void OpenSettings(test::HandheldSession& session) {
    // Queued before the press, so that the answer is ready when the button asks for it.
    session.dialogs().EnterPasswords({"386"});
    session.Press(CHarvoFormView::kSettingsButton);
    ASSERT_TRUE(session.WaitForScreen(ScreenNumber::Settings));
}

void ShowSystemPage(test::HandheldSession& session) {
    auto* tabs = session.ControlAs<QTabBar>(CSettingView::kTabs);
    ASSERT_NE(tabs, nullptr);
    // Tabs count from zero, so 1 is the second one. A real click changes the page the way a tap
    // does, where setCurrentIndex would bypass the mouse handling.
    QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(1).center());
    session.Settle();
    ASSERT_EQ(tabs->currentIndex(), 1);
}

// Taps the field and types over its text, as the operator does with the
// keyboard.
void Retype(test::HandheldSession& session, int id, std::string_view text) {
    session.Press(id);
    ASSERT_EQ(session.FocusedControlId(), id);
    // Without the selection the typed text would be inserted into the old value, mixing NONE and
    // HH01 in one code.
    session.ControlAs<QLineEdit>(id)->selectAll();
    session.Type(text);
}

// Keeps the order in which the texts came up, so that callers can compare them as a sequence.
std::vector<std::string> Notices(const test::ScriptedDialogHost& dialogs) {
    std::vector<std::string> texts;
    for (const auto& call : dialogs.calls()) {
        if (call.kind == Kind::SelfClosingMessage || call.kind == Kind::MessageBox) {
            texts.push_back(call.text);
        }
    }
    return texts;
}

// The eight values of the settings file as the program reads them.
std::vector<std::string> SavedSettings(test::HandheldSession& session) {
    // Reads the file afresh on each call, so two results differ if a save came between them.
    const DeviceSettings s = ParseDeviceSettings(session.device().readFile(kSettingsFile));
    return {s.storageLocation, s.languageName, s.showScreenKeyboard, s.plantCode,
            s.pdaCode,         s.hostIP,       s.portNumber,         s.warPath};
}

TEST(SettingsAgainstTheServer, TheConnectionTestTriesTheTypedCodesAndSavesNothing) {
    const struct {
        std::string deviceCode;
        bool succeeds;
    } cases[] = {{"HH01", true}, {"HH99", false}};
    // A new session for each case: the settings fetched for HH01 must not linger when HH99 expects
    // none.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.deviceCode);
        // Saved settings that name no registered device: only the test's
        // values can succeed.
        test::HandheldSession session({.deviceCode = "NONE"});
        const std::vector<std::string> savedBefore = SavedSettings(session);
        OpenSettings(session);
        ShowSystemPage(session);
        Retype(session, CSettingView::kPdaCode, c.deviceCode);

        session.dialogs().AllowUnscriptedNotices();
        // Notices from opening the screen may already be recorded. With two of them, the erase
        // below drops the first two texts and leaves those of the connection test.
        const std::size_t before = Notices(session.dialogs()).size();
        session.Press(CSettingView::kTestButton);
        EXPECT_EQ(session.CurrentScreen(), ToIndex(ScreenNumber::Settings));

        const TranslationTable& language = session.doc().language;
        const auto translated = [&](std::string_view key) { return Translate(language, key); };
        std::vector<std::string> shown = Notices(session.dialogs());
        shown.erase(shown.begin(), shown.begin() + static_cast<std::ptrdiff_t>(before));
        const std::string connecting = translated("lblConnect") + "\n" + translated("lblHostIP") +
                                       ": 127.0.0.1\n" + translated("lblPortNr") + ": " +
                                       std::to_string(session.port());
        // Both cases share these three texts and part only at the server's answer: HH01 ends with
        // five notices, HH99 with four.
        std::vector<std::string> expected = {connecting, translated("msgConnected"),
                                             translated("msgProcessRequest") + "\n" +
                                                 translated("msgPleaseWait")};
        if (c.succeeds) {
            expected.push_back(translated("msgRequestProcessedSuccessfully"));
            expected.push_back(translated("lblConSucces"));
        } else {
            expected.push_back(translated("ErrInvalidUser"));
        }
        EXPECT_EQ(shown, expected);
        EXPECT_EQ(session.doc().testSucceeded, c.succeeds);
        // The flag must be down again after the test, whether it succeeded or failed.
        EXPECT_FALSE(session.doc().useEditedSettings);
        if (c.succeeds) {
            ASSERT_TRUE(session.doc().settings);
            ASSERT_TRUE(session.doc().settings->Plant);
            EXPECT_EQ(session.doc().settings->Plant->PN, "Harvo Demo Plant");
            EXPECT_EQ(session.doc().mobileDeviceId, 5087);
        } else {
            EXPECT_FALSE(session.doc().settings);
        }
        // Still the code from the session's options, not the one typed into the field.
        EXPECT_EQ(session.doc().pdaCode, "NONE");
        EXPECT_EQ(SavedSettings(session), savedBefore);
    }
}

TEST(SettingsAgainstTheServer, ANewDeviceIsPointedAtTheServerTestedSavedAndStarted) {
    test::HandheldSession session;
    // A device fresh from the box: the settings name no server yet.
    session.device().writeFile(kSettingsFile, "Storagelocation=\\\nLanguage=English\n"
                                              "ShowScreenKeyboard=N\nPlantCode=\nPDA=\n"
                                              "HostIP=\nPortNumber=\nWarPath=\n");
    // The file was replaced while the program was running. Activating the screen again makes it
    // read the new one, which the empty hostIP confirms.
    session.Screen().Activate();
    ASSERT_EQ(session.doc().hostIP, "");

    OpenSettings(session);
    session.SaveScreenshot("settings_user");
    ShowSystemPage(session);
    Retype(session, CSettingView::kPlantCode, "DEMO");
    Retype(session, CSettingView::kPdaCode, "HH01");
    Retype(session, CSettingView::kHost, "127.0.0.1");
    Retype(session, CSettingView::kPort, std::to_string(session.port()));
    session.SaveScreenshot("settings_system");

    session.dialogs().AllowUnscriptedNotices();
    session.Press(CSettingView::kTestButton);
    EXPECT_TRUE(session.doc().testSucceeded);

    session.Press(CSettingView::kOkButton);
    ASSERT_TRUE(session.WaitForScreen(ScreenNumber::Start));
    const std::string file = session.device().readFile(kSettingsFile);
    EXPECT_EQ(SettingsValue(file, "PlantCode="), "DEMO");
    EXPECT_EQ(SettingsValue(file, "PDA="), "HH01");
    EXPECT_EQ(SettingsValue(file, "HostIP="), "127.0.0.1");
    EXPECT_EQ(SettingsValue(file, "PortNumber="), std::to_string(session.port()));
    // Nothing here types this value and the file began with an empty one, so it does not come from
    // the operator.
    EXPECT_EQ(SettingsValue(file, "WarPath="), "zevgenericwebservice");

    // Start now has to work with what was just saved.
    session.Press(CHarvoFormView::kStartButton);
    EXPECT_TRUE(session.WaitForScreen(ScreenNumber::StockArea));
}

} // namespace
} // namespace harvo
