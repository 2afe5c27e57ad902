#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include "controls/icon_button.h"
#include "gui/frame_fixture.h"
#include "gui/gui_test_app.h"
#include "gui/modal_activation.h"
#include "gui/test_screen.h"
#include "shell/document/harvo_doc.h"
#include "shell/document/navigation_command.h"
#include "shell/frame/input_panel.h"
#include "shell/frame/main_frame.h"
#include "support/fake_message_runner.h"
#include "support/scripted_dialog_host.h"

namespace harvo {
namespace {

using test::TestScreen;

// Keeps the menu's order and skips separators, so comparing the result with a list checks order,
// missing items and extra items at once.
std::vector<unsigned> CommandsOf(QMenu& menu) {
    std::vector<unsigned> commands;
    for (QAction* action : menu.actions()) {
        if (!action->isSeparator()) {
            commands.push_back(action->data().toUInt());
        }
    }
    return commands;
}

// Returns the first item that carries the command, or null when there is none; separators are
// passed over even if their data would read as the same number.
QAction* ActionOf(QMenu& menu, unsigned command) {
    for (QAction* action : menu.actions()) {
        if (!action->isSeparator() && action->data().toUInt() == command) {
            return action;
        }
    }
    return nullptr;
}

// Opens a menu as the operator would, so its items take their state, and
// closes it again.
void OpenAndClose(QMenu& menu) {
    // popup() returns at once, unlike exec(), yet the menu announces that it is about to show,
    // which is when item states are brought up to date. Tests that read isEnabled() open the menu
    // first for that reason.
    menu.popup(QPoint(0, 0));
    menu.hide();
}

// The frame over stand-in screens only.
class FrameTest : public test::FrameFixture<> {
protected:
    void SetUp() override {
        StartFrame(
            [this](ScreenNumber n, IScreenFrame& frame) {
                // Runs at each screen change, not just at start-up. The key list is copied in
                // here, so a screen already showing is changed through its own consumedKeys
                // instead.
                auto screen = std::make_unique<TestScreen>(frame, ToIndex(n));
                screen->consumedKeys = m_consumedKeys;
                return screen;
            },
            AnyPassword);
    }

    // The stand-in shown, with what it saw.
    TestScreen& Screen() { return *static_cast<TestScreen*>(m_frame->currentScreen()); }
    // Hides the fixture's method of the same name so that tests can loop over plain numbers; the
    // qualified call reaches the hidden one.
    void ShowScreen(int n) { FrameFixture::ShowScreen(static_cast<ScreenNumber>(n)); }

    std::vector<int> m_consumedKeys;
};

TEST_F(FrameTest, StartUpShowsTheStartScreenWithItsSoftKeysAndFirstInitialisationOnce) {
    EXPECT_EQ(m_frame->CurrentSoftKeySet(), 0);
    EXPECT_EQ(Screen().number(), 0);
    // The whole log is compared, so a second initialisation or activation during start-up would
    // fail here.
    EXPECT_EQ(Screen().log, (std::vector<std::string>{"init", "activate"}));
    // The placeholder is gone and Settings was taken out again.
    EXPECT_EQ(CommandsOf(*m_frame->ActionMenu()),
              (std::vector<unsigned>{NavigationCommand::kStart}));
    EXPECT_EQ(m_frame->size(), QSize(240, 320));
}

TEST_F(FrameTest, ScreenChangeAppliesSoftKeysBeforeTheNewScreenInitialisesAndDropsTheOldOne) {
    // A QPointer turns null when its object is deleted, so it can watch the old screen without
    // keeping a dangling pointer.
    QPointer<CFormView> old = m_frame->currentScreen();
    m_runner.Answer(true);
    m_frame->SwitchScreen(NavigationCommand::kStart);

    EXPECT_EQ(Screen().number(), 2);
    EXPECT_EQ(m_frame->CurrentSoftKeySet(), 2);
    EXPECT_EQ(CommandsOf(*m_frame->ActionMenu()),
              (std::vector<unsigned>{NavigationCommand::kStockAreaBack}));
    // The old screen is hidden at once but still exists when SwitchScreen returns. Its deletion is
    // queued, and qWaitFor runs the event loop until that has happened.
    ASSERT_FALSE(old.isNull());
    EXPECT_FALSE(old->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return old.isNull(); }));
}

TEST_F(FrameTest, AppBackIsDisabledOnTheStartScreenOnly) {
    for (int n = 0; n < kScreenCount; ++n) {
        ShowScreen(n);
        OpenAndClose(*m_frame->appMenu());
        QAction* back = ActionOf(*m_frame->appMenu(), NavigationCommand::kBack);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->isEnabled(), n != 0) << "screen " << n;
        EXPECT_TRUE(ActionOf(*m_frame->appMenu(), NavigationCommand::kExit)->isEnabled());
    }
}

TEST_F(FrameTest, NavigationKeysReachTheSwitchOnlyWhenTheScreenLeavesThem) {
    struct Case {
        int screen;
        Qt::Key key;
        bool screenTakesKey;
        bool focusInField;
        std::size_t messagesRun; // Forward on the start screen sends the settings message
        int screenAfter;
    };
    // Row one reads: Return on screen 0, left alone by the screen, runs one message and ends on
    // screen 2. From screen 2, Escape and Left go back to 0 without a message, even with the focus
    // in a field, unless the screen takes the key.
    const Case cases[] = {
        {0, Qt::Key_Return, false, false, 1, 2}, {0, Qt::Key_Enter, false, false, 1, 2},
        {0, Qt::Key_Right, false, false, 1, 2},  {0, Qt::Key_Escape, false, false, 0, 0},
        {0, Qt::Key_Left, false, false, 0, 0},   {0, Qt::Key_Up, false, false, 0, 0},
        {0, Qt::Key_Return, true, false, 0, 0},  {2, Qt::Key_Escape, false, false, 0, 0},
        {2, Qt::Key_Left, false, false, 0, 0},   {2, Qt::Key_Left, false, true, 0, 0},
        {2, Qt::Key_Return, false, true, 0, 2},  {2, Qt::Key_Right, false, false, 0, 2},
        {2, Qt::Key_Escape, true, false, 0, 2},  {2, Qt::Key_Left, true, true, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "screen " << c.screen << " key " << c.key);
        ShowScreen(c.screen);
        Screen().consumedKeys = c.screenTakesKey ? std::vector<int>{c.key} : std::vector<int>{};
        if (c.focusInField) {
            Screen().Control(TestScreen::kField)->setFocus();
        }
        // The runner lives through the whole loop and its runs add up, so each case counts only
        // the difference.
        const std::size_t before = m_runner.runs().size();
        // An answer is scripted only where a message is expected, and before the key, because the
        // message runs while the key is handled.
        if (c.messagesRun > 0) {
            m_runner.Answer(true);
        }
        PressKey(c.key);
        EXPECT_EQ(m_runner.runs().size() - before, c.messagesRun);
        EXPECT_EQ(Screen().number(), c.screenAfter);
    }
}

TEST_F(FrameTest, LayoutBottomBarPlacesButtonsInTheirSlotsFromTheLeft) {
    struct Case {
        std::array<int, 6> buttons;
        int backX;
        int startX;
    };
    // Slots are 40 pixels apart starting at x = 1: slot 0 is at 1, slot 1 at 41 and slot 3 at 1 +
    // 3 * 40 = 121. Both cases use the same screen, so the second also shows that buttons already
    // placed are moved.
    const Case cases[] = {
        {{TestScreen::kBack, TestScreen::kStart, 0, 0, 0, 0}, 1, 41},
        // A zero leaves its slot empty; the gap is not closed.
        {{0, TestScreen::kBack, 0, TestScreen::kStart, 0, 0}, 41, 121},
    };
    for (const Case& c : cases) {
        m_frame->LayoutBottomBar(Screen(), c.buttons, CFormView::kStatusStrip);
        EXPECT_EQ(Screen().Control(TestScreen::kBack)->geometry(), QRect(c.backX, 224, 38, 38));
        EXPECT_EQ(Screen().Control(TestScreen::kStart)->geometry(), QRect(c.startX, 224, 38, 38));
    }
    EXPECT_EQ(Screen().geometry(), QRect(0, 0, 240, 320));
    // The strip fills the bar between the screen's edges and the menu bar.
    EXPECT_EQ(Screen().Control(CFormView::kStatusStrip)->geometry(),
              QRect(0, 221, 240, 320 - 26 - 26 - 221));
    EXPECT_EQ(Screen().Control(CFormView::kTitleLabel)->geometry(),
              QRect(0, 0, 240, CMainFrame::kTitleHeight));
}

TEST_F(FrameTest, AGrayedSoftKeyCannotBeChosen) {
    QMenu& actions = *m_frame->ActionMenu();
    m_doc.SetSoftKeyEnabled(false, nullptr, 0, 0);
    // The flag set above is read from the item only after the menu has been opened.
    OpenAndClose(actions);
    QAction* start = ActionOf(actions, NavigationCommand::kStart);
    ASSERT_NE(start, nullptr);
    EXPECT_FALSE(start->isEnabled());
    // Qt ignores trigger() on a disabled action, so no message may run.
    start->trigger();
    EXPECT_TRUE(m_runner.runs().empty());

    m_doc.SetSoftKeyEnabled(true, nullptr, 0, 0);
    OpenAndClose(actions);
    // The pointer from the first opening is used again, so this test relies on the item surviving
    // a reopening of the menu.
    EXPECT_TRUE(start->isEnabled());
    m_runner.Answer(true);
    start->trigger();
    EXPECT_EQ(m_runner.runs().size(), 1u);
}

TEST_F(FrameTest, AScreensOwnSoftKeyFollowsItsFlagAndItsButton) {
    ShowScreen(ToIndex(ScreenNumber::ScanUniqueItems));
    QMenu& actions = *m_frame->ActionMenu();
    EXPECT_EQ(CommandsOf(actions), (std::vector<unsigned>{TestScreen::kBack, TestScreen::kStart}));
    OpenAndClose(actions);
    ActionOf(actions, TestScreen::kStart)->trigger();
    EXPECT_EQ(Screen().commands, (std::vector<unsigned>{TestScreen::kStart}));

    auto* button = Screen().IconButton(TestScreen::kStart);
    // The last two arguments are the screen and the key's position in its menu; kStart is second
    // there, hence 1. The button passed along is disabled with the key.
    m_doc.SetSoftKeyEnabled(false, button, ToIndex(ScreenNumber::ScanUniqueItems), 1);
    EXPECT_FALSE(button->isEnabled());
    OpenAndClose(actions);
    EXPECT_FALSE(ActionOf(actions, TestScreen::kStart)->isEnabled());
    ActionOf(actions, TestScreen::kStart)->trigger();
    // Still the one command from the first trigger, so the grayed item sent nothing.
    EXPECT_EQ(Screen().commands.size(), 1u);
}

TEST_F(FrameTest, CommandsReachTheScreenFirstThenTheSwitch) {
    ShowScreen(ToIndex(ScreenNumber::ScanUniqueItems));
    m_frame->SendCommand(TestScreen::kBack);
    EXPECT_EQ(Screen().commands, (std::vector<unsigned>{TestScreen::kBack}));
    // Navigation ids go to the switch: Stock Area Back shows the start screen.
    m_frame->SendCommand(NavigationCommand::kStockAreaBack);
    EXPECT_EQ(Screen().number(), 0);
}

TEST_F(FrameTest, KeyboardTypesIntoTheFocusedFieldAndItsEnterNavigates) {
    CInputPanel& panel = *m_frame->inputPanel();
    m_frame->SetInputPanel(InputPanelRequest::Raise);
    ASSERT_TRUE(panel.isShown());
    auto* field = Screen().ControlAs<QLineEdit>(TestScreen::kField);
    field->setFocus();
    // The arrow between a and b is the shift key, which turns the b into a capital: the four
    // clicks give aB7.
    for (const char* key : {"a", "\u21e7", "b", "7"}) {
        QTest::mouseClick(&panel, Qt::LeftButton, Qt::NoModifier,
                          panel.KeyCentre(QString::fromUtf8(key)));
    }
    EXPECT_EQ(field->text(), QStringLiteral("aB7"));
    // Clicking the panel must not take the focus, or the keys after the first would miss the
    // field.
    EXPECT_EQ(QApplication::focusWidget(), field);

    m_runner.Answer(true);
    QTest::mouseClick(&panel, Qt::LeftButton, Qt::NoModifier, panel.KeyCentre("\u21b5"));
    EXPECT_EQ(m_runner.runs().size(), 1u);
    EXPECT_EQ(Screen().number(), 2);
}

TEST_F(FrameTest, AModalClosingOverTheScreenActivatesItAgain) {
    // Start-up has already logged an activation, so the log is emptied to leave only what the
    // modal causes.
    Screen().log.clear();
    m_dialogs.ExpectMessageBox();
    m_frame->DialogHost().ShowMessageBox("text", "caption", MessageIcon::None);
    EXPECT_EQ(Screen().log, (std::vector<std::string>{"activate"}));
}

// Without a window manager a closing dialog leaves no window active. The
// screen keeps its focused control all the same: the focus leaving and coming
// back with the activation is no focus move, Enter reaches the control at
// once, and the window takes the activation back by itself.
TEST_F(FrameTest, AfterAModalKeysReachTheFocusedControlAndTheWindowIsActiveAgain) {
    ShowScreen(7);
    auto& field = *Screen().ControlAs<QLineEdit>(TestScreen::kField);
    field.setFocus(Qt::MouseFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), &field);
    Screen().log.clear();
    m_dialogs.SetWhileOpen(test::TakeActivationAsARealModal);

    m_dialogs.ExpectMessageBox();
    m_frame->DialogHost().ShowMessageBox("text", "caption", MessageIcon::None);
    // Confirms that the modal really left no window active; otherwise the keys below would prove
    // nothing about an inactive window.
    ASSERT_EQ(QApplication::activeWindow(), nullptr);
    // Keys arrive at the window as from the X server, before it is active.
    QWindow* window = m_frame->windowHandle();
    QCoreApplication::postEvent(
        window, new QKeyEvent(QEvent::KeyPress, Qt::Key_7, Qt::NoModifier, QStringLiteral("7")));
    QCoreApplication::postEvent(window, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return,
                                                      Qt::NoModifier, QStringLiteral("\r")));
    // Delivers the posted keys without waiting for the window to become active, so the checks
    // below see the state before the activation returns.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(field.text(), QStringLiteral("7"));
    EXPECT_EQ(Screen().log, (std::vector<std::string>{"activate", "enter 2000"}));

    EXPECT_TRUE(QTest::qWaitForWindowActive(m_frame.get()));
    EXPECT_EQ(QApplication::focusWidget(), &field);
    // The log is unchanged after the activation came back: no second activate, and Enter was
    // handled once.
    EXPECT_EQ(Screen().log, (std::vector<std::string>{"activate", "enter 2000"}));
}

} // namespace
} // namespace harvo
