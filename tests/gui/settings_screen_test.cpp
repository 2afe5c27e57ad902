/*
 * Tests the settings screen inside a running frame, on a temporary device folder that holds the
 * settings file. Open writes that file, starts the frame, passes the password prompt and keeps the
 * file's text; the tests then tap and type as an operator would. Results are read in three places:
 * the controls, the document m_doc and the saved file. A test that opens the screen again first
 * destroys the frame, so that the next start reads the new file. A second fixture tests the
 * password dialog without a frame.
 */
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include "controls/icon_button.h"
#include "gui/frame_fixture.h"
#include "gui/gui_test_app.h"
#include "gui/modal_activation.h"
#include "screens/harvo_form_view.h"
#include "screens/password_dlg.h"
#include "screens/screen_factory.h"
#include "screens/setting_view.h"
#include "shell/document/harvo_doc.h"
#include "shell/document/navigation_command.h"
#include "shell/frame/input_panel.h"
#include "shell/frame/main_frame.h"
#include "storage/device_folder.h"
#include "storage/settings_file.h"
#include "storage/settings_password.h"
#include "storage/translation_table.h"
#include "support/fake_message_runner.h"
#include "support/scripted_dialog_host.h"
#include "support/small_file_system.h"
#include "support/temp_device_folder.h"

namespace harvo {
namespace {

using Kind = test::ScriptedDialogHost::Kind;
namespace Cmd = NavigationCommand;

constexpr char kSettingsFile[] = "\\Program Files\\Harvo\\Harvo.properties";
constexpr int kSettingsScreen = ToIndex(ScreenNumber::Settings);
constexpr int kStartScreen = ToIndex(ScreenNumber::Start);

// The defaults form a complete set of settings, so a test names just the fields it changes.
// Designated initializers must follow the order of declaration. The default storage, a single
// backslash, means main memory; a save writes main memory as an empty value instead.
struct StoredSettings {
    std::string storage = "\\";
    std::string language = "English";
    std::string keyboard = "N";
    std::string plant = "DEMO";
    std::string pda = "HH01";
    std::string host = "127.0.0.1";
    std::string port = "8080";
    std::string warPath = "zevgenericwebservice";
    // The cue keys; a file written before they existed has none.
    bool cueKeys = false;
    std::string extra = ""; // lines after the others, as written
};

// The order of the lines matters: one test compares a whole saved file with this text, so it has
// to match the order in which the screen's save writes the keys. The cue lines come after WarPath,
// and extra follows them.
std::string SettingsText(const StoredSettings& s) {
    return "Storagelocation=" + s.storage + "\nLanguage=" + s.language +
           "\nShowScreenKeyboard=" + s.keyboard + "\nPlantCode=" + s.plant + "\nPDA=" + s.pda +
           "\nHostIP=" + s.host + "\nPortNumber=" + s.port + "\nWarPath=" + s.warPath + "\n" +
           (s.cueKeys ? "AudibleCues=Y\nCueVolume=60\n" : "") + s.extra;
}

// Selects how SaveFailsAndSucceedsLater spoils the disk: by filling it up or by making it
// read-only.
enum class DiskFault { Full, ReadOnly };

class SettingsScreenTest : public test::FrameFixture<> {
protected:
    // Saves a new host and a move to a storage card onto a program folder
    // that cannot take the file: the operator is told why and stays with the
    // typed values; the file, the document and the data folder stay as they
    // were. Once the disk can take it again the same values save.
    void SaveFailsAndSucceedsLater(DiskFault fault, const std::string& reason);

    // Runs before the test body, so the translations are in place before Open starts a frame that
    // shows texts.
    void SetUp() override { InstallTranslations(); }

    // Starts the client on these settings and opens the settings screen with
    // the installation's password.
    void Open(const StoredSettings& settings = {}) {
        // Written before the frame starts, because the values the settings screen shows come from
        // this file. Storage cards and data files a test needs are likewise set up before Open.
        m_device.writeFile(kSettingsFile, SettingsText(settings));
        StartFrame(CreateHarvoScreen,
                   [](std::string_view typed) { return SettingsPassword().Accepts(typed); });
        // The answer is queued before the command, since the prompt comes up while the command
        // runs.
        m_dialogs.EnterPasswords({"386"});
        m_frame->SendCommand(Cmd::kOpenSettings);
        ASSERT_EQ(m_frame->CurrentSoftKeySet(), kSettingsScreen);
        ASSERT_NE(dynamic_cast<CSettingView*>(m_frame->currentScreen()), nullptr);
        // Read once the screen is open, so a later comparison shows whether anything done on the
        // screen wrote to the file.
        m_fileAtOpening = m_device.readFile(kSettingsFile);
    }

    // The cast to a reference throws when another screen is current, so a test that has left the
    // settings unexpectedly stops here instead of working on the wrong object.
    CSettingView& View() { return dynamic_cast<CSettingView&>(*m_frame->currentScreen()); }
    bool Checked(int id) { return Control<QAbstractButton>(id)->isChecked(); }

    void ShowPage(int index) {
        auto* tabs = Control<QTabBar>(CSettingView::kTabs);
        QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(index).center());
        ASSERT_EQ(tabs->currentIndex(), index);
    }

    // Clicks a radio button, check box or icon button where a finger would.
    void Tap(int id) {
        QWidget* control = View().Control(id);
        ASSERT_NE(control, nullptr) << id;
        // An icon button is hit in its centre. A check box or radio button is hit 6 pixels from
        // its left edge, on the indicator, because the middle of a wide control with a short label
        // can lie outside the area that reacts to a click.
        const bool icon = qobject_cast<CIconButton*>(control) != nullptr;
        QTest::mouseClick(control, Qt::LeftButton, Qt::NoModifier,
                          icon ? control->rect().center() : QPoint(6, control->height() / 2));
    }

    // Replaces a field's text by typing, as a keyboard wedge would.
    void Retype(int id, const QString& text) {
        QLineEdit* field = Field(id);
        field->setFocus();
        // With the whole text selected, the first typed character replaces it. The field is thus
        // never empty in between, which matters for the port, whose value is checked at each key.
        field->selectAll();
        // An empty text has no character that could replace the selection, so Backspace deletes
        // it.
        if (text.isEmpty()) {
            QTest::keyClick(field, Qt::Key_Backspace);
        } else {
            QTest::keyClicks(field, text);
        }
    }

    // Saving can be reached by the icon button and by the soft key. This is true when both are
    // enabled, so a test that expects the offer covers the two together; TestOffered works the
    // same way.
    bool SaveOffered() {
        return View().IconButton(CSettingView::kOkButton)->isEnabled() &&
               m_doc.softKeySets[kSettingsScreen][CSettingView::kOkSoftKey].enabled;
    }
    bool TestOffered() {
        return View().IconButton(CSettingView::kTestButton)->isEnabled() &&
               m_doc.softKeySets[kSettingsScreen][CSettingView::kTestSoftKey].enabled;
    }

    // The key is passed with its equals sign, as in "HostIP=". The value comes back in the file's
    // own encoding, which matters for language names beyond ASCII.
    std::string Saved(std::string_view key) {
        return SettingsValue(m_device.readFile(kSettingsFile), key);
    }

    std::string m_fileAtOpening;
};

TEST_F(SettingsScreenTest, OpensOnTheUserPageWithTheDocumentsValuesAndSwapsPages) {
    m_device.addStorageCard("SD Card");
    Open({.keyboard = "Y"});
    EXPECT_EQ(Control<QComboBox>(CSettingView::kLanguageList)->currentText(), "English");
    EXPECT_TRUE(Checked(CSettingView::kKeyboardCheck));
    auto* storage = Control<QComboBox>(CSettingView::kStorageList);
    // Main memory comes first and the card second. Other tests rely on this order when they choose
    // the card with setCurrentIndex(1).
    ASSERT_EQ(storage->count(), 2);
    EXPECT_EQ(storage->itemText(0), "Main Memory");
    EXPECT_EQ(storage->itemText(1), "SD Card");
    EXPECT_EQ(storage->currentIndex(), 0);
    EXPECT_EQ(Field(CSettingView::kPlantCode)->text(), "DEMO");
    EXPECT_EQ(Field(CSettingView::kPort)->text(), "8080");

    using V = CSettingView;
    const std::vector<int> userPage = {V::kKeyboardCheck, V::kLanguageCaption, V::kLanguageList};
    const std::vector<int> systemPage = {V::kPlantCodeCaption,
                                         V::kPdaCodeCaption,
                                         V::kHostCaption,
                                         V::kPortCaption,
                                         V::kDataStorageCaption,
                                         V::kPlantCode,
                                         V::kPdaCode,
                                         V::kHost,
                                         V::kPort,
                                         V::kStorageList,
                                         V::kStandardPath,
                                         V::kCustomPath,
                                         V::kPathField};
    // Checks one page's controls against one expected state. It is called for both pages after
    // each switch, so a control left behind from the other page is noticed as well as a missing
    // one.
    const auto visible = [&](const std::vector<int>& ids, bool shown) {
        for (const int id : ids) {
            EXPECT_EQ(View().Control(id)->isVisible(), shown) << id;
        }
    };
    visible(userPage, true);
    visible(systemPage, false);
    ShowPage(1);
    visible(userPage, false);
    visible(systemPage, true);
    ShowPage(0);
    visible(userPage, true);
    visible(systemPage, false);
}

TEST_F(SettingsScreenTest, ThePathChoiceFollowsTheStoredPath) {
    // The standard name and an empty value both count as the standard path and leave the field
    // empty and disabled. Another value counts as custom and appears in the field.
    const struct {
        std::string warPath;
        bool custom;
        QString field;
    } cases[] = {
        {"zevgenericwebservice", false, ""},
        {"", false, ""},
        {"harvo/ws", true, "harvo/ws"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.warPath);
        Open({.warPath = c.warPath});
        ShowPage(1);
        EXPECT_EQ(Checked(CSettingView::kCustomPath), c.custom);
        EXPECT_EQ(Checked(CSettingView::kStandardPath), !c.custom);
        EXPECT_EQ(Field(CSettingView::kPathField)->text(), c.field);
        EXPECT_EQ(Field(CSettingView::kPathField)->isEnabled(), c.custom);

        // Any change offers the save, which keeps the path as it was chosen.
        ShowPage(0);
        // Turns the stored N into Y. This is a change that has nothing to do with the path, so the
        // path saved afterwards is the one the screen took from the file.
        Tap(CSettingView::kKeyboardCheck);
        ASSERT_TRUE(SaveOffered());
        Tap(CSettingView::kOkButton);
        EXPECT_EQ(m_frame->CurrentSoftKeySet(), kStartScreen);
        // A stored empty path does not stay empty: saving writes the standard name in its place.
        EXPECT_EQ(Saved("WarPath="), c.custom ? c.warPath : "zevgenericwebservice");
        EXPECT_EQ(Saved("ShowScreenKeyboard="), "Y");
        // Ends this client, so the next pass starts a new one on its own settings file.
        m_frame.reset();
    }
}

TEST_F(SettingsScreenTest, TickingTheStandardPathEmptiesTheFieldAndCustomGivesTheOldPathBack) {
    Open({.warPath = "harvo/ws"});
    ShowPage(1);
    // The field is emptied, but the screen still remembers "harvo/ws", which the tap on Custom
    // below brings back.
    Tap(CSettingView::kStandardPath);
    EXPECT_TRUE(Field(CSettingView::kPathField)->text().isEmpty());
    EXPECT_FALSE(Field(CSettingView::kPathField)->isEnabled());

    Tap(CSettingView::kCustomPath);
    EXPECT_EQ(Field(CSettingView::kPathField)->text(), "harvo/ws");
    EXPECT_TRUE(Field(CSettingView::kPathField)->hasFocus());
    // A path being typed stays when Custom is tapped again.
    Retype(CSettingView::kPathField, "other/ws");
    Tap(CSettingView::kCustomPath);
    EXPECT_EQ(Field(CSettingView::kPathField)->text(), "other/ws");

    // The path typed a moment ago, "other/ws", must not reach the file or the document once
    // Standard is chosen.
    Tap(CSettingView::kStandardPath);
    ASSERT_TRUE(SaveOffered());
    Tap(CSettingView::kOkButton);
    EXPECT_EQ(Saved("WarPath="), "zevgenericwebservice");
    EXPECT_EQ(m_doc.warPath, "zevgenericwebservice");
}

TEST_F(SettingsScreenTest, TestIsOfferedAtOnceWhileTheCheckMarkWaitsForAChange) {
    // The default settings are complete, which is the condition for Test; Save needs a change on
    // top of that.
    Open();
    EXPECT_TRUE(TestOffered());
    EXPECT_FALSE(SaveOffered());
    EXPECT_TRUE(View().IconButton(CSettingView::kCancelButton)->isEnabled());
    ShowPage(1);
    EXPECT_FALSE(SaveOffered()) << "showing a page is no change";
    Retype(CSettingView::kHost, "10.0.0.2");
    EXPECT_TRUE(SaveOffered());
    EXPECT_TRUE(TestOffered());
}

TEST_F(SettingsScreenTest, IncompleteSettingsOfferNeitherSaveNorTest) {
    // Each case spoils one value and leaves the others complete. Plant, PDA and host are missing
    // when empty; the port is missing when empty, 0 or above 65535.
    const StoredSettings cases[] = {
        {.plant = ""}, {.pda = ""},       {.host = ""}, {.port = "0"},
        {.port = ""},  {.port = "70000"}, // a stored port the field cannot take counts as missing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(SettingsText(c));
        Open(c);
        // Complete settings offer Test as soon as the screen opens, so its absence here comes from
        // the one spoilt value.
        EXPECT_FALSE(TestOffered());
        EXPECT_FALSE(SaveOffered());
        m_frame.reset();
    }
}

TEST_F(SettingsScreenTest, EmptyingTheHostWithdrawsSaveAndTestAndTheKeysNeitherSaveNorLeave) {
    Open();
    ShowPage(1);
    Retype(CSettingView::kHost, "");
    EXPECT_FALSE(SaveOffered());
    EXPECT_FALSE(TestOffered());

    // With complete settings, Escape saves and leaves the screen. While the host is empty, neither
    // key may do so, and the Back command below is held to the same rule.
    for (const int key : {Qt::Key_Escape, Qt::Key_Return}) {
        QTest::keyClick(Field(CSettingView::kHost), static_cast<Qt::Key>(key));
        EXPECT_EQ(m_frame->CurrentSoftKeySet(), kSettingsScreen) << key;
    }
    m_frame->SendCommand(Cmd::kBack);
    EXPECT_EQ(m_frame->CurrentSoftKeySet(), kSettingsScreen);
    EXPECT_EQ(m_device.readFile(kSettingsFile), m_fileAtOpening);

    // Complete again, Escape saves and leaves as the check mark does.
    QTest::keyClicks(Field(CSettingView::kHost), "10.0.0.2");
    EXPECT_TRUE(SaveOffered());
    QTest::keyClick(Field(CSettingView::kHost), Qt::Key_Escape);
    EXPECT_EQ(m_frame->CurrentSoftKeySet(), kStartScreen);
    EXPECT_EQ(Saved("HostIP="), "10.0.0.2");
}

TEST_F(SettingsScreenTest, ArrowKeysMoveTheCaretInAFieldInsteadOfLeaving) {
    Open();
    ShowPage(1);
    QLineEdit* host = Field(CSettingView::kHost);
    host->setFocus();
    host->setCursorPosition(4);
    QTest::keyClick(host, Qt::Key_Left);
    EXPECT_EQ(host->cursorPosition(), 3);
    QTest::keyClick(host, Qt::Key_Right);
    QTest::keyClick(host, Qt::Key_Right);
    EXPECT_EQ(host->cursorPosition(), 5);
    EXPECT_EQ(m_frame->CurrentSoftKeySet(), kSettingsScreen);
    // Typing in the middle keeps the caret where it is.
    QTest::keyClicks(host, "9");
    EXPECT_EQ(host->text(), "127.09.0.1");
    EXPECT_EQ(host->cursorPosition(), 6);
}

// A message box leaves the window without the activation on a kiosk; the
// arrows must still move the caret in the field that had the focus, not save
// and leave the screen.
TEST_F(SettingsScreenTest, AfterAMessageBoxTheArrowsStillMoveTheCaret) {
    Open();
    ShowPage(1);
    // This runs while the message box is open and takes the activation from the frame's window, as
    // a real modal box does. Without it the window would stay active and the case would not arise.
    m_dialogs.SetWhileOpen(test::TakeActivationAsARealModal);
    m_dialogs.ExpectMessageBox();
    // The 8 and the 0 are accepted and the "a" is refused, which opens the message box and leaves
    // 80 in the field.
    Retype(CSettingView::kPort, QStringLiteral("80a"));
    QLineEdit* port = Field(CSettingView::kPort);
    ASSERT_EQ(port->text(), QStringLiteral("80"));
    port->setCursorPosition(2);
    // Keys from the X server reach the window before it is active again.
    QWindow* window = m_frame->windowHandle();
    // The keys are posted to the window and not to the field, so the route from window to focused
    // field is part of the test. From caret position 2 they lead to 1, 0 and back to 1.
    for (const Qt::Key key : {Qt::Key_Left, Qt::Key_Left, Qt::Key_Right}) {
        QCoreApplication::postEvent(window, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier));
    }
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(port->cursorPosition(), 1);
    EXPECT_EQ(m_frame->CurrentSoftKeySet(), kSettingsScreen);
    // Once the window is active again, the usual route must work too: one more Left takes the
    // caret from 1 to 0.
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_frame.get()));
    QTest::keyClick(port, Qt::Key_Left);
    EXPECT_EQ(port->cursorPosition(), 0);
    EXPECT_EQ(m_frame->CurrentSoftKeySet(), kSettingsScreen);
    EXPECT_EQ(m_device.readFile(kSettingsFile), m_fileAtOpening);
}

TEST_F(SettingsScreenTest, APortThatIsNoWholeNumberUpTo65535IsRefusedAndTheLastOneStays) {
    // Every key is checked as it is typed, and a refused one puts the last
    // accepted port back, so the keys after it are typed onto that port.
    const struct {
        QString typed; // replaces "8080"
        int refusals;
        QString shown; // in the field afterwards
        std::string saved;
    } cases[] = {
        {"8081", 0, "8081", "8081"},     {"65535", 0, "65535", "65535"},
        {"x", 1, "8080", "8080"},        {"80a", 1, "80", "80"},
        {"655350", 1, "65535", "65535"}, {"-1", 2, "8080", "8080"}, // "-", then "80801"
        {" 81", 3, "8080", "8080"}, // " ", then "80808", then "80801"
        {"0x10", 1, "10", "10"},    // "0x" refused, then "01" is 1
    };
    // For "655350" the first five keys build 65535, which is accepted; the sixth would make
    // 655350, so it is refused once and 65535 stays. For "80a" the 80 typed before the refused
    // letter stays, not the 8080 from the start.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        Open();
        ShowPage(1);
        // One box is scripted for each refusal, before the typing that raises it.
        for (int i = 0; i < c.refusals; ++i) {
            m_dialogs.ExpectMessageBox();
        }
        // The dialog host also records calls from earlier passes and from opening the screen, so
        // the refusals are counted from here.
        const std::size_t before = m_dialogs.calls().size();
        Retype(CSettingView::kPort, c.typed);
        EXPECT_EQ(Field(CSettingView::kPort)->text(), c.shown);
        const auto& calls = m_dialogs.calls();
        ASSERT_EQ(calls.size(), before + static_cast<std::size_t>(c.refusals));
        if (c.refusals > 0) {
            // Compared through the translation table, so the test depends on which message is
            // shown and not on its wording.
            EXPECT_EQ(calls.back().text, Translate(m_doc.language, "msgPortInvalid"));
            EXPECT_EQ(calls.back().caption, Translate(m_doc.language, "msgErrorTitle"));
            // The focus must return to the field after the box, or the keys typed after a refused
            // one would be lost.
            EXPECT_TRUE(Field(CSettingView::kPort)->hasFocus());
        }
        if (c.saved == "0") {
            // Port 0 is missing: nothing to save.
            EXPECT_FALSE(SaveOffered());
            m_frame.reset();
            continue;
        }
        Tap(CSettingView::kOkButton);
        EXPECT_EQ(Saved("PortNumber="), c.saved);
        m_frame.reset();
    }
}

TEST_F(SettingsScreenTest, AnEmptiedPortIsMissingNotRefused) {
    Open();
    ShowPage(1);
    // Deleting the whole text raises no message; the field shows 0 instead. Port 0 counts as
    // missing, so it withdraws both Save and Test although the field was changed.
    Retype(CSettingView::kPort, "");
    EXPECT_EQ(Field(CSettingView::kPort)->text(), "0");
    EXPECT_FALSE(SaveOffered());
    EXPECT_FALSE(TestOffered());
}

TEST_F(SettingsScreenTest, SavingWithoutChangingTheStorageMovesNoFile) {
    m_device.addStorageCard("SD Card");
    // Main memory and the card each hold a data folder with a file of its own. A move in either
    // direction would disturb at least one of the two, so finding both unchanged shows that no
    // move took place.
    m_device.writeFile("\\Harvo_XML\\ErrDownload.xml", "fault");
    m_device.writeFile("SD Card\\Harvo_XML\\Old.xml", "card");
    Open();
    ShowPage(1);
    Retype(CSettingView::kHost, "10.0.0.2");
    Tap(CSettingView::kOkButton);
    EXPECT_EQ(m_frame->CurrentSoftKeySet(), kStartScreen);
    EXPECT_EQ(m_device.readFile("\\Harvo_XML\\ErrDownload.xml"), "fault");
    EXPECT_EQ(m_device.readFile("SD Card\\Harvo_XML\\Old.xml"), "card");
    EXPECT_EQ(m_dialogs.busyCount(), 2) << "only the start screen's two activations";
    // The file said a single backslash before. That and the empty value both mean main memory, so
    // the different spelling must not count as a change of storage.
    EXPECT_EQ(Saved("Storagelocation="), "");
}

TEST_F(SettingsScreenTest, ChangingTheStorageToACardMovesTheDataFolder) {
    m_device.addStorageCard("SD Card");
    m_device.writeFile("\\Harvo_XML\\ErrDownload.xml", "fault");
    m_device.writeFile("\\Harvo_XML\\Log\\Harvo_2026_12.log", "activity");
    // This file is on the card before the move and must be gone afterwards: the moved folder
    // replaces the one on the card and is not merged into it.
    m_device.writeFile("SD Card\\Harvo_XML\\Stale.xml", "stale");
    Open();
    ShowPage(1);
    // Setting the index from code still makes the list report a change, so the save is offered as
    // it would be after a choice by hand.
    Control<QComboBox>(CSettingView::kStorageList)->setCurrentIndex(1);
    ASSERT_TRUE(SaveOffered());
    // The move shows the busy state, so the count must rise during the save. It is compared with
    // its value just before the tap because opening the screens raises it as well.
    const int busyBefore = m_dialogs.busyCount();
    Tap(CSettingView::kOkButton);

    EXPECT_GT(m_dialogs.busyCount(), busyBefore);
    EXPECT_EQ(Saved("Storagelocation="), "SD Card");
    EXPECT_EQ(m_doc.storageLocation, "SD Card");
    EXPECT_EQ(m_device.readFile("SD Card\\Harvo_XML\\ErrDownload.xml"), "fault");
    EXPECT_EQ(m_device.readFile("SD Card\\Harvo_XML\\Log\\Harvo_2026_12.log"), "activity");
    EXPECT_FALSE(m_device.exists("SD Card\\Harvo_XML\\Stale.xml"));
    EXPECT_FALSE(m_device.exists("\\Harvo_XML\\ErrDownload.xml"));
    EXPECT_FALSE(m_device.exists("\\Harvo_XML\\Log\\Harvo_2026_12.log"));
    // The request and answer logs still have their folder in main memory.
    EXPECT_TRUE(std::filesystem::is_directory(m_device.hostPath("\\Harvo_XML\\Log")));
}

TEST_F(SettingsScreenTest, ACardRemovedBeforeSavingMovesTheDataBackToMainMemory) {
    m_device.addStorageCard("SD Card");
    m_device.writeFile("SD Card\\Harvo_XML\\ErrDownload.xml", "fault");
    Open({.storage = "SD Card"});
    EXPECT_EQ(Control<QComboBox>(CSettingView::kStorageList)->currentText(), "SD Card");
    // The marker file is what makes the folder count as a storage card. Removing it takes the card
    // away while the data stays on disk, so there is still something to move back.
    std::filesystem::remove(m_device.hostPath("SD Card\\.storage-card"));
    // The operator touches just the keyboard box, which is enough to offer the save. That the
    // storage changes from the card to main memory is left to the save itself.
    Tap(CSettingView::kKeyboardCheck);
    Tap(CSettingView::kOkButton);
    EXPECT_EQ(Saved("Storagelocation="), "");
    EXPECT_EQ(m_device.readFile("\\Harvo_XML\\ErrDownload.xml"), "fault");
    EXPECT_FALSE(std::filesystem::exists(m_device.hostPath("SD Card\\Harvo_XML\\ErrDownload.xml")));
}

TEST_F(SettingsScreenTest, ChangingOnlyTheLanguageKeepsTheSavedSettingsOnTheNextStart) {
    Open();
    // Every installed language is offered, a name beyond ASCII among them,
    // which the settings file keeps in Windows-1252.
    auto* languages = Control<QComboBox>(CSettingView::kLanguageList);
    QStringList offered;
    for (int i = 0; i < languages->count(); ++i) {
        offered << languages->itemText(i);
    }
    // The literal is split because a hexadecimal escape takes in as many hex digits as follow it.
    // Unsplit, the "a" of "ais" would become part of the escape. The literal with the single byte
    // E7 below is split for the same reason.
    const QString french = QString::fromUtf8("Fran\xC3\xA7"
                                             "ais");
    EXPECT_EQ(offered, (QStringList{"Deutsch", "English", QString::fromUtf8("Espa\xC3\xB1ol"),
                                    french, "Nederlands", "Polski"}));
    languages->setCurrentIndex(languages->findText(french));
    Tap(CSettingView::kOkButton);
    ASSERT_EQ(m_frame->CurrentSoftKeySet(), kStartScreen);
    // Set by the save when another language was chosen; the checks below show what it holds back
    // until the next program start.
    EXPECT_TRUE(m_doc.languageChanged);
    EXPECT_EQ(Saved("Language="), "Fran\xE7"
                                  "ais");

    // The start screen does not read the file again while the new language
    // waits for the next program start, nor does it switch language now.
    m_device.writeFile(kSettingsFile, SettingsText({.host = "10.9.9.9"}));
    m_frame->currentScreen()->Activate();
    EXPECT_EQ(m_doc.hostIP, "127.0.0.1");
    // The same name in two encodings: the document holds the cedilla as the two UTF-8 bytes C3 A7,
    // while the file has the single Windows-1252 byte E7.
    EXPECT_EQ(m_doc.languageName, "Fran\xC3\xA7"
                                  "ais");
    EXPECT_EQ(Translate(m_doc.language, "lblMainMemory"), "Main Memory");
}

TEST_F(SettingsScreenTest, SavingTheSameLanguageLeavesLanguageChangedClear) {
    Open();
    ShowPage(1);
    Retype(CSettingView::kPdaCode, "HH02");
    Tap(CSettingView::kOkButton);
    EXPECT_FALSE(m_doc.languageChanged);
    // Compares the whole file, so a key that is lost, added or moved shows up. Besides the new PDA
    // code, the save writes main memory as an empty value and adds the two cue keys the old file
    // lacked, with cues on and volume 60.
    EXPECT_EQ(m_device.readFile(kSettingsFile),
              SettingsText({.storage = "", .pda = "HH02", .cueKeys = true}));
}

TEST_F(SettingsScreenTest, TheCueSettingShowsTheFilesValuesAndIsSavedAfterTheOtherKeys) {
    // A file from before the cues: they show on, at the default volume.
    Open();
    EXPECT_TRUE(Control<QCheckBox>(CSettingView::kCuesCheck)->isChecked());
    auto* volumes = Control<QComboBox>(CSettingView::kCueVolumeList);
    EXPECT_EQ(volumes->currentText(), QString::number(kDefaultCueVolume));
    EXPECT_TRUE(Control<QCheckBox>(CSettingView::kCuesCheck)->isVisible());
    // The cue controls belong to the first page, so they must disappear with it and are changed
    // after going back.
    ShowPage(1);
    EXPECT_FALSE(Control<QCheckBox>(CSettingView::kCuesCheck)->isVisible());
    EXPECT_FALSE(volumes->isVisible());
    ShowPage(0);

    Control<QCheckBox>(CSettingView::kCuesCheck)->setChecked(false);
    volumes->setCurrentIndex(volumes->findText("30"));
    Tap(CSettingView::kOkButton);
    ASSERT_EQ(m_frame->CurrentSoftKeySet(), kStartScreen);
    EXPECT_FALSE(m_doc.cuesOn);
    EXPECT_EQ(m_doc.cueVolume, 30);
    const std::string file = m_device.readFile(kSettingsFile);
    // The cue keys must stand last and directly after WarPath, so the end of the file is compared
    // as one piece and not key by key.
    EXPECT_TRUE(file.ends_with("WarPath=zevgenericwebservice\nAudibleCues=N\nCueVolume=30\n"))
        << file;

    // A volume set by hand between the steps stays as it is.
    m_frame.reset();
    // The lines go in through extra because cueKeys would write Y and 60. The list has to show 35
    // as stored instead of moving it to another volume.
    Open({.extra = "AudibleCues=N\nCueVolume=35\n"});
    EXPECT_EQ(Control<QComboBox>(CSettingView::kCueVolumeList)->currentText(), "35");
    EXPECT_FALSE(Control<QCheckBox>(CSettingView::kCuesCheck)->isChecked());
}

TEST_F(SettingsScreenTest, ASaveOnAFullDiskSaysSoAndLosesNothing) {
    SaveFailsAndSucceedsLater(DiskFault::Full, "The disk is full.");
}

TEST_F(SettingsScreenTest, ASaveOnAReadOnlyDiskSaysSoAndLosesNothing) {
    SaveFailsAndSucceedsLater(DiskFault::ReadOnly, "The storage is read-only.");
}

TEST_F(SettingsScreenTest, TheCrossLeavesWithoutSaving) {
    Open();
    ShowPage(1);
    Retype(CSettingView::kHost, "10.0.0.2");
    // The new host makes the settings complete and changed, so a save would be possible here. The
    // cross must still drop the typed value, both for the file and for the document.
    Tap(CSettingView::kCancelButton);
    EXPECT_EQ(m_frame->CurrentSoftKeySet(), kStartScreen);
    EXPECT_EQ(m_device.readFile(kSettingsFile), m_fileAtOpening);
    EXPECT_EQ(m_doc.hostIP, "127.0.0.1");
}

TEST_F(SettingsScreenTest, WithTheKeyboardBoxTickedAFieldRaisesTheKeyboardBeforeSaving) {
    Open({.keyboard = "N"});
    // The reference stays valid through the page changes because the panel belongs to the frame,
    // which lives until the end of the test.
    CInputPanel& panel = *m_frame->inputPanel();
    ShowPage(1);
    Field(CSettingView::kHost)->setFocus();
    EXPECT_FALSE(panel.isShown());
    Field(CSettingView::kPdaCode)->setFocus();
    EXPECT_FALSE(panel.isShown());

    ShowPage(0);
    // The tick is not saved at this point. The keyboard follows the box on the screen and not the
    // stored setting, so the same field that raised nothing before does so now.
    Tap(CSettingView::kKeyboardCheck);
    ShowPage(1);
    Field(CSettingView::kHost)->setFocus();
    EXPECT_TRUE(panel.isShown());
    // The field stands above the keyboard.
    QWidget* host = Field(CSettingView::kHost);
    // The field's lower edge is mapped into the coordinates of the panel's parent, the same ones
    // panel.y() is given in, so the two heights can be compared.
    EXPECT_LT(host->mapTo(panel.parentWidget(), QPoint(0, host->height())).y(), panel.y());
    // Nothing is typed into the storage list, so moving the focus there puts the keyboard away
    // again.
    Control<QComboBox>(CSettingView::kStorageList)->setFocus();
    EXPECT_FALSE(panel.isShown());
}

TEST_F(SettingsScreenTest, TheConnectionTestSendsTheValuesOnTheScreenAndSavesNothing) {
    const struct {
        bool custom;
        std::string webPath;
    } cases[] = {{false, ""}, {true, "harvo/ws"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.webPath);
        Open();
        ShowPage(1);
        Retype(CSettingView::kPlantCode, "P2");
        Retype(CSettingView::kPdaCode, "D7");
        Retype(CSettingView::kHost, "10.0.0.2");
        Retype(CSettingView::kPort, "9090");
        if (c.custom) {
            // The stored path is the standard one, so Custom opens an empty field and gives it the
            // focus; the path can be typed straight into it without replacing anything.
            Tap(CSettingView::kCustomPath);
            QTest::keyClicks(Field(CSettingView::kPathField), "harvo/ws");
        }
        std::vector<std::string> seen;
        // The document is read while the test message runs, because the edited values apply just
        // for that time: useEditedSettings is false again once the tap returns. With the standard
        // path the message gets an empty path, whereas a save would write the standard name.
        m_runner.setOnRun([&](MessageKind) {
            seen = {m_doc.useEditedSettings ? "edited" : "saved",
                    m_doc.editPlantCode,
                    m_doc.editPdaCode,
                    m_doc.editHostIP,
                    m_doc.editPortNumber,
                    m_doc.editWarPath};
        });
        // The scripted answer decides the outcome the document keeps in testSucceeded: true here,
        // and false for the menu command below.
        m_runner.Answer(true);
        Tap(CSettingView::kTestButton);
        EXPECT_EQ(m_runner.runs().back(), "1 test " + c.webPath);
        EXPECT_EQ(seen,
                  (std::vector<std::string>{"edited", "P2", "D7", "10.0.0.2", "9090", c.webPath}));
        EXPECT_FALSE(m_doc.useEditedSettings);
        EXPECT_TRUE(m_doc.testSucceeded);
        EXPECT_EQ(m_frame->CurrentSoftKeySet(), kSettingsScreen);
        EXPECT_EQ(View().IconButton(CSettingView::kTestButton)->state(),
                  CIconButton::State::Normal);
        EXPECT_EQ(m_doc.hostIP, "127.0.0.1");
        EXPECT_EQ(m_device.readFile(kSettingsFile), m_fileAtOpening);

        // The Action menu's Test item does the same.
        m_runner.Answer(false);
        m_frame->SendCommand(Cmd::kSettingsTest);
        EXPECT_EQ(m_runner.runs().back(), "1 test " + c.webPath);
        EXPECT_FALSE(m_doc.testSucceeded);
        EXPECT_FALSE(m_doc.useEditedSettings);
        // The callback refers to the local vector seen, which ends with this pass, so it is
        // removed before anything else could run it.
        m_runner.setOnRun(nullptr);
        m_frame.reset();
    }
}

// The password dialog itself, with the installation's stored password.
class PasswordDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_prompt.title = "Enter Password";
        m_prompt.passwordLabel = "Password";
        m_prompt.okText = "OK";
        m_prompt.cancelText = "Cancel";
        m_prompt.accepts = [](std::string_view typed) { return SettingsPassword().Accepts(typed); };
        // The dialog reports a refused password through this callback. Counting the calls takes
        // the place of the message box that the frame shows.
        m_dialog = std::make_unique<CPasswordDlg>(nullptr, m_prompt,
                                                  [this](const PasswordPrompt&) { ++m_refusals; });
        m_dialog->show();
    }

    QLineEdit& Field() {
        return *static_cast<QLineEdit*>(m_dialog->Control(CPasswordDlg::kPasswordField));
    }
    // Selecting the old text first makes each call a complete new attempt; Return then submits it.
    void Enter(const QString& typed) {
        Field().setFocus();
        Field().selectAll();
        QTest::keyClicks(&Field(), typed);
        QTest::keyClick(&Field(), Qt::Key_Return);
    }

    // The order of the members matters. They are destroyed from the last to the first, so the
    // dialog goes while the prompt, the device folder and the application guard still exist.
    test::AppGuard m_app;
    test::TempDeviceFolder m_device;
    PasswordPrompt m_prompt;
    int m_refusals = 0;
    std::unique_ptr<CPasswordDlg> m_dialog;
};

TEST_F(PasswordDialogTest, WrongAttemptsKeepTheDialogOpenUntilTheStoredPasswordIsTyped) {
    ASSERT_EQ(SettingsPassword().Store("Lager 7"), SettingsPassword::StoreResult::Stored);
    EXPECT_EQ(Field().echoMode(), QLineEdit::Password);
    // The first attempt is the password that opens the settings when none has been stored, so
    // storing one must shut it out. The other two differ from the stored one by a trailing space
    // and by the case of a letter, so the comparison has to be exact.
    for (const QString& wrong : {QString("386"), QString("Lager 7 "), QString("lager 7")}) {
        Enter(wrong);
        EXPECT_TRUE(m_dialog->isVisible()) << wrong.toStdString();
        // The refused text is selected, so the next attempt replaces it.
        EXPECT_EQ(Field().selectedText(), wrong);
    }
    EXPECT_EQ(m_refusals, 3);
    Enter("Lager 7");
    EXPECT_FALSE(m_dialog->isVisible());
    EXPECT_EQ(m_dialog->result(), QDialog::Accepted);
    // Still 3, because the accepted attempt must not be reported as a refusal.
    EXPECT_EQ(m_refusals, 3);
}

TEST_F(PasswordDialogTest, CancelOrEscapeEndsTheDialogRejected) {
    QTest::keyClicks(&Field(), "386");
    // The typed text is dropped without being checked, which is why the refusal count stays at 0
    // although something was in the field.
    QTest::keyClick(&Field(), Qt::Key_Escape);
    EXPECT_FALSE(m_dialog->isVisible());
    EXPECT_EQ(m_dialog->result(), QDialog::Rejected);
    EXPECT_EQ(m_refusals, 0);
}

// A device without keys types the password on the dialog's own keyboard: the
// screen's keyboard takes no taps while the dialog is modal.
TEST_F(PasswordDialogTest, TheDialogsOwnKeyboardTypesThePasswordAndEnterAccepts) {
    // Created without a parent. Attaching it makes the dialog its parent, and in Qt a parent
    // deletes its children, so the test does not delete the keyboard itself.
    auto* keyboard = new CInputPanel;
    m_dialog->AttachKeyboard(*keyboard, CInputPanel::kPanelHeight);
    EXPECT_EQ(keyboard->parentWidget(), m_dialog.get());
    EXPECT_TRUE(keyboard->isVisible());
    // The dialog has to hold the keyboard and still fit on the 240 by 320 screen. The next checks
    // make sure that the keyboard lies within the dialog and does not cover the OK button.
    EXPECT_TRUE(QRect(0, 0, 240, 320).contains(m_dialog->ScreenRect()));
    EXPECT_TRUE(QRect(QPoint(0, 0), m_dialog->size()).contains(keyboard->geometry()));
    EXPECT_FALSE(keyboard->geometry().intersects(m_dialog->Control(CPasswordDlg::kOk)->geometry()));
    m_dialog->activateWindow();
    // The spy has to be connected before the keys are tapped, because the last of them, the Enter
    // key, ends the dialog.
    QSignalSpy finished(m_dialog.get(), &QDialog::finished);
    for (const QString& key : {QStringLiteral("3"), QStringLiteral("8"), QStringLiteral("6"),
                               QStringLiteral("\u21b5")}) {
        QTest::mouseClick(keyboard, Qt::LeftButton, Qt::NoModifier, keyboard->KeyCentre(key));
    }
    // Asserted first because reading the signal's argument below needs a recorded signal. A count
    // of one also shows that Enter does not finish the dialog twice.
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), QDialog::Accepted);
    EXPECT_EQ(m_refusals, 0);
}

TEST_F(SettingsScreenTest, TheStoredPasswordGuardsTheSettings) {
    ASSERT_EQ(SettingsPassword().Store("Lager 7"), SettingsPassword::StoreResult::Stored);
    m_device.writeFile(kSettingsFile, SettingsText({}));
    // Open is not used here: it types the password that applies when none is stored and expects to
    // arrive at the settings, while this test needs to be refused first.
    StartFrame(
        CreateHarvoScreen, [](std::string_view typed) { return SettingsPassword().Accepts(typed); },
        Window::AsStarted);

    // Refused attempts, then cancelled: the start screen stays.
    m_dialogs.EnterPasswords({"386", "Lager 7 "});
    m_frame->SendCommand(Cmd::kOpenSettings);
    EXPECT_EQ(m_frame->CurrentSoftKeySet(), kStartScreen);
    // One box for each of the two wrong attempts; the cancelling that ends the prompt adds none.
    const auto refusals = m_dialogs.CallsOf(Kind::MessageBox);
    ASSERT_EQ(refusals.size(), 2u);
    EXPECT_EQ(refusals[0].text, "The password is not correct. \nPlease try again.");
    EXPECT_EQ(refusals[0].caption, "Password");

    m_dialogs.EnterPasswords({"Lager 7"});
    m_frame->SendCommand(Cmd::kOpenSettings);
    EXPECT_EQ(m_frame->CurrentSoftKeySet(), kSettingsScreen);
}

void SettingsScreenTest::SaveFailsAndSucceedsLater(DiskFault fault, const std::string& reason) {
    // Just the program folder, which holds the settings file, lies on the small disk. The data
    // folder and the card are outside it, so the save fails at the settings file and not while
    // moving data.
    test::SmallFileSystem disk(m_device.hostPath("\\Program Files\\Harvo"), 256);
    // Where such a disk cannot be mounted the scenario is skipped. The skip returns from this
    // method alone, which is enough because the tests that call it do nothing afterwards.
    if (!disk.mounted()) {
        GTEST_SKIP() << disk.problem();
    }
    // SetUp ran before the disk was mounted, and a mount hides what the folder held until then, so
    // the translations are installed once more.
    InstallTranslationFiles(std::filesystem::path(test::SourceDir()) / "resources" /
                            "translations");
    m_device.addStorageCard("SD Card");
    m_device.writeFile("\\Harvo_XML\\ErrDownload.xml", "fault");
    Open();
    ShowPage(1);
    Retype(CSettingView::kHost, "10.0.0.2");
    Control<QComboBox>(CSettingView::kStorageList)->setCurrentIndex(1);
    // The fault comes after Open, which has to write the settings file itself, and after the
    // values are typed, so the save is the first step to meet it.
    if (fault == DiskFault::Full) {
        disk.Fill();
    } else {
        ASSERT_TRUE(disk.SetReadOnly(true));
    }
    m_dialogs.AllowUnscriptedNotices();
    Tap(CSettingView::kOkButton);

    ASSERT_EQ(m_frame->CurrentSoftKeySet(), kSettingsScreen);
    const auto boxes = m_dialogs.CallsOf(Kind::MessageBox);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "The settings were not saved.\n" + reason);
    EXPECT_EQ(boxes[0].caption, "Error");
    EXPECT_EQ(m_device.readFile(kSettingsFile), m_fileAtOpening);
    EXPECT_EQ(m_doc.hostIP, "127.0.0.1");
    EXPECT_EQ(m_doc.storageLocation, "");
    // The card was already chosen on the screen, so this shows that the data folder is not moved
    // when the settings cannot be written. File and folder would otherwise name different places.
    EXPECT_EQ(m_device.readFile("\\Harvo_XML\\ErrDownload.xml"), "fault");
    EXPECT_EQ(Field(CSettingView::kHost)->text(), QStringLiteral("10.0.0.2"));
    EXPECT_EQ(Control<QComboBox>(CSettingView::kStorageList)->currentText(),
              QStringLiteral("SD Card"));
    EXPECT_TRUE(SaveOffered());

    // Both faults are lifted whichever one was set, so the rest of the scenario is the same for
    // the two tests.
    disk.SetReadOnly(false);
    disk.Free();
    // Nothing is typed again: the values that stayed on the screen are what this second attempt
    // saves, including the move to the card.
    Tap(CSettingView::kOkButton);
    EXPECT_EQ(m_frame->CurrentSoftKeySet(), kStartScreen);
    EXPECT_EQ(Saved("HostIP="), "10.0.0.2");
    EXPECT_EQ(Saved("Storagelocation="), "SD Card");
    EXPECT_EQ(m_device.readFile("SD Card\\Harvo_XML\\ErrDownload.xml"), "fault");
    // The total is still the one box from the failed attempt, so the successful save raised no
    // message.
    EXPECT_EQ(m_dialogs.CallsOf(Kind::MessageBox).size(), 1u);
}

} // namespace
} // namespace harvo
