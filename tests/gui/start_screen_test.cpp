/*
 * Drives the start screen inside a running main frame and checks what a user would see. The
 * fixture installs translations and starts the frame; the tests then change the document, activate
 * the screen, or send clicks, menu actions and commands, and read back label texts, menu entries
 * and geometry. Changes to the document reach the labels only through an activation, so tests that
 * give a plant need one before they read it. The current soft key set number tells which screen is
 * up: 0 is the start screen, 1 the settings screen, 2 the one behind the start button.
 */
#include <cstdlib>
#include <filesystem>

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "controls/icon_button.h"
#include "gui/frame_fixture.h"
#include "gui/gui_test_app.h"
#include "gui/test_screen.h"
#include "screens/harvo_form_view.h"
#include "screens/screen_factory.h"
#include "screens/shown_text.h"
#include "shell/document/harvo_doc.h"
#include "shell/document/navigation_command.h"
#include "shell/frame/input_panel.h"
#include "shell/frame/main_frame.h"
#include "shell/frame/menu_bar.h"
#include "storage/device_folder.h"
#include "storage/translation_table.h"
#include "support/fake_message_runner.h"
#include "support/scripted_dialog_host.h"
#include "support/temp_device_folder.h"

namespace harvo {
namespace {

// Reads the command number kept in each action's data, in menu order. An action without data
// yields 0, so comparing the whole list also catches stray entries.
std::vector<unsigned> CommandsOf(QMenu& menu) {
    std::vector<unsigned> commands;
    for (QAction* action : menu.actions()) {
        commands.push_back(action->data().toUInt());
    }
    return commands;
}

class StartScreenTest : public test::FrameFixture<> {
protected:
    // The translations go in before the frame starts, because tests read translated captions as
    // soon as start-up is done. The password check accepts exactly "386".
    void SetUp() override {
        InstallTranslations();
        StartFrame(
            RealScreens({ScreenNumber::Start}),
            [](std::string_view typed) { return typed == "386"; }, Window::AsStarted);
    }

    // Replaces the whole settings object, so nothing of an earlier plant remains. The screen is
    // not told: its labels keep their old text until the next activation.
    void GivePlant(std::string state) {
        m_doc.settings = std::make_unique<Settings>();
        m_doc.settings->Plant = std::make_unique<Plant>();
        Plant& plant = *m_doc.settings->Plant;
        plant.PN = "Plant Noord";
        plant.S = "Havenweg 12";
        plant.C = "Zwolle";
        plant.ST = std::move(state);
        plant.ZIP = "8011 AB";
    }
};

TEST_F(StartScreenTest, FirstStartCreatesTheSettingsFileAndDataFoldersAndShowsNoPlant) {
    EXPECT_TRUE(m_device.exists("\\Program Files\\Harvo\\Harvo.properties"));
    EXPECT_TRUE(m_device.exists("\\Harvo_XML\\Log"));
    EXPECT_EQ(m_doc.languageName, "English");
    EXPECT_EQ(Text(CFormView::kTitleLabel), QStringLiteral("Start Screen"));
    EXPECT_EQ(Text(CHarvoFormView::kVersionCaption), QStringLiteral("Version:"));
    // The version value is blank too, although its caption shows: without settings in the document
    // none of these four labels is filled.
    for (const int id : {CHarvoFormView::kVersion, CHarvoFormView::kPlantName,
                         CHarvoFormView::kPlantAddress, CHarvoFormView::kPlantCity}) {
        EXPECT_TRUE(Text(id).isEmpty()) << id;
    }
    // The menu bar carries the translated labels.
    EXPECT_EQ(m_frame->menuBar()->Button(CMenuBar::kAppButton)->text(), QStringLiteral("App"));
    EXPECT_EQ(m_frame->menuBar()->Button(CMenuBar::kHelpButton)->text(), QStringLiteral("Help"));
    EXPECT_EQ(m_frame->appMenu()->actions().at(0)->text(), QStringLiteral("Back"));
    // Menu positions count here: the exit test triggers the same index 2.
    EXPECT_EQ(m_frame->appMenu()->actions().at(2)->text(), QStringLiteral("Exit"));
    EXPECT_EQ(m_frame->helpMenu()->actions().at(0)->data().toUInt(), NavigationCommand::kAbout);
}

TEST_F(StartScreenTest, PlantDetailsOfTheLastSettingsAnswerShowOnActivation) {
    struct Case {
        std::string state;
        QString cityLine;
    };
    const Case cases[] = {{"OV", QStringLiteral("Zwolle OV 8011 AB")},
                          // The spaces stand even when a part is empty.
                          {"", QStringLiteral("Zwolle  8011 AB")}};
    // The second round overwrites labels filled by the first, so it also shows that a repeated
    // activation refreshes them.
    for (const Case& c : cases) {
        GivePlant(c.state);
        Screen().Activate();
        EXPECT_EQ(Text(CHarvoFormView::kVersion), QStringLiteral("2.03"));
        EXPECT_EQ(Text(CHarvoFormView::kPlantName), QStringLiteral("Plant Noord"));
        EXPECT_EQ(Text(CHarvoFormView::kPlantAddress), QStringLiteral("Havenweg 12"));
        EXPECT_EQ(Text(CHarvoFormView::kPlantCity), c.cityLine);
    }
}

TEST_F(StartScreenTest, AHugePlantNameIsCutToWhatTheLabelCanShow) {
    GivePlant("OV");
    // Multi-byte characters: the cut never splits one.
    std::string name;
    // Each round adds two characters in three bytes, giving 400,000 characters in 600,000 bytes.
    for (int i = 0; i < 200000; ++i) {
        name += "S\xC3\xBC";
    }
    m_doc.settings->Plant->PN = name;
    Screen().Activate();
    const QString shown = Text(CHarvoFormView::kPlantName);
    // QString counts UTF-16 units; both letters take one unit each, so the size equals the number
    // of characters.
    EXPECT_EQ(static_cast<std::size_t>(shown.size()), kMaxShownCharacters);
    EXPECT_TRUE(shown.startsWith(QString::fromUtf8("S\xC3\xBCS\xC3\xBC")));
    // A cut inside the two-byte letter would leave a lone lead byte, which decodes to the
    // replacement character.
    EXPECT_FALSE(shown.contains(QChar::ReplacementCharacter));
}

TEST_F(StartScreenTest, ActionMenuHoldsStartAloneAfterStartUpAndAfterComingBack) {
    // The reference is held across two screen changes, so the frame has to refill this same menu
    // object rather than make a new one.
    QMenu& actions = *m_frame->ActionMenu();
    ASSERT_EQ(CommandsOf(actions), (std::vector<unsigned>{NavigationCommand::kStart}));
    EXPECT_EQ(actions.actions().at(0)->text(),
              QString::fromStdString(Translate(m_doc.language, "miStart")));

    // The answer has to be lined up before the click, which uses it on the way to the next screen.
    m_runner.Answer(true);
    QTest::mouseClick(Screen().IconButton(CHarvoFormView::kStartButton), Qt::LeftButton,
                      Qt::NoModifier, QPoint(19, 19));
    ASSERT_EQ(m_frame->CurrentSoftKeySet(), 2);
    m_frame->SwitchScreen(NavigationCommand::kBack);
    ASSERT_EQ(m_frame->CurrentSoftKeySet(), 0);
    EXPECT_EQ(CommandsOf(actions), (std::vector<unsigned>{NavigationCommand::kStart}));
}

TEST_F(StartScreenTest, CancellingThePasswordLeavesTheStartScreenAndActivatesItAgain) {
    GivePlant("OV");
    // An empty list means no password is typed, which stands for cancelling the dialog.
    m_dialogs.EnterPasswords({});
    QTest::mouseClick(Screen().IconButton(CHarvoFormView::kSettingsButton), Qt::LeftButton,
                      Qt::NoModifier, QPoint(19, 19));
    EXPECT_EQ(m_frame->CurrentSoftKeySet(), 0);
    EXPECT_EQ(Screen().IconButton(CHarvoFormView::kSettingsButton)->state(),
              CIconButton::State::Normal);
    // The plant given after the last activation shows: the activation ran again.
    EXPECT_EQ(Text(CHarvoFormView::kPlantName), QStringLiteral("Plant Noord"));
}

TEST_F(StartScreenTest, TheRightPasswordOpensTheSettingsScreen) {
    // The first entry is refused and the second accepted, so this also covers being asked again
    // after a wrong password.
    m_dialogs.EnterPasswords({"385", "386"});
    m_frame->SendCommand(NavigationCommand::kOpenSettings);
    EXPECT_EQ(m_frame->CurrentSoftKeySet(), 1);
}

TEST_F(StartScreenTest, TheBottomBarStandsOnTheKeyboardWhileItIsUp) {
    CInputPanel& panel = *m_frame->inputPanel();
    QWidget* button = Screen().Control(CHarvoFormView::kStartButton);
    const QRect before = button->geometry();
    m_frame->SetInputPanel(InputPanelRequest::Raise);
    // Maps the button's lower edge into the panel's parent, so that both y values share one
    // coordinate system.
    const QPoint bottom = button->mapTo(panel.parentWidget(), QPoint(0, button->height()));
    EXPECT_LE(bottom.y(), panel.y());
    // Together with the line above this allows a gap of 0 to 9 pixels: with the panel at y 200,
    // the edge may lie from 191 to 200.
    EXPECT_GT(bottom.y(), panel.y() - 10);
    m_frame->SetInputPanel(InputPanelRequest::Lower);
    EXPECT_EQ(Screen().geometry(), QRect(0, 0, 240, 320));
    EXPECT_EQ(button->geometry(), before);
}

TEST_F(StartScreenTest, HelpShowsTheAboutBoxAndExitClosesTheWindow) {
    QStringList shown;
    // Stands in for showing the dialog modally: it collects the title, then the labels in the
    // order of the ids, and returns 1 as the dialog's result.
    m_frame->SetModalRunner([&](QDialog& dialog) {
        shown << dialog.windowTitle();
        for (const int id : {1031, 1017, 1000}) {
            shown << dialog.findChild<QLabel*>(QStringLiteral("ctl%1").arg(id))->text();
        }
        return 1;
    });
    m_frame->helpMenu()->actions().at(0)->trigger();
    EXPECT_EQ(shown, (QStringList{"About Harvo", "Harvo", "Version:", "2.03"}));

    m_frame->appMenu()->actions().at(2)->trigger();
    EXPECT_FALSE(m_frame->isVisible());
}

TEST_F(StartScreenTest, ScreenshotShowsTheFrameIconsAndMenuBar) {
    GivePlant("OV");
    Screen().Activate();
    const QString dir = QString::fromStdString(test::BinaryDir()) + QStringLiteral("/screenshots");
    ASSERT_TRUE(QDir().mkpath(dir));
    // Taken before the keyboard rises and kept, because the pixel check at the end reads this
    // picture.
    const QImage start = test::Snapshot(*m_frame);
    EXPECT_EQ(start.size(), QSize(240, 320));
    EXPECT_TRUE(start.save(dir + QStringLiteral("/start_screen.png")));

    m_frame->SetInputPanel(InputPanelRequest::Raise);
    EXPECT_TRUE(test::Snapshot(*m_frame).save(dir + QStringLiteral("/start_screen_keyboard.png")));
    m_frame->SetInputPanel(InputPanelRequest::Lower);

    // The start button's green triangle stands in the bottom bar.
    const QColor inButton = start.pixelColor(41 + 12, 26 + 224 + 18);
    // The pixel read is (53, 268). Green must lead red by more than 40, so a red of 100 needs a
    // green of at least 141; a grey or white pixel fails.
    EXPECT_GT(inButton.green(), inButton.red() + 40);
}

} // namespace
} // namespace harvo
