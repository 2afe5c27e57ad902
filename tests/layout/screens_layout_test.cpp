/*
 * Four tests drive the handheld's screens in one language per run, by button presses, typed keys
 * and scans, and audit each stop on the way. Look is the usual step: it audits the resting screen,
 * saves a picture, then raises the keyboard, checks what must stay uncovered and lowers it again.
 * Findings gather in the fixture's one LayoutAudit and are judged at the end of each test, so a
 * fault on an early screen does not stop the walk. WaitForScreen stands under an ASSERT because
 * the presses after it need that screen's controls.
 */
#include <string>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include "e2e/support/handheld_session.h"
#include "gui/gui_test_app.h"
#include "layout/layout_audit.h"
#include "screens/confirm_picking_view.h"
#include "screens/confirm_quantity_counted_view.h"
#include "screens/form_view.h"
#include "screens/harvo_form_view.h"
#include "screens/pick_list_form.h"
#include "screens/scan_unique_items_form.h"
#include "screens/select_new_location_form.h"
#include "screens/select_product_size_grade.h"
#include "screens/setting_view.h"
#include "screens/stock_area_view.h"
#include "screens/stockroom_location_view.h"
#include "shell/frame/input_panel.h"
#include "shell/frame/main_frame.h"
#include "shell/frame/menu_bar.h"
#include "support/shipped_languages.h"

namespace harvo {
namespace {

using test::HandheldSession;
using test::LayoutAudit;

// Walks the real screens against the demo warehouse in one language and looks
// at each of them as the operator sees it: without the on-screen keyboard every
// control and text must fit; with it up, the focused field and the bottom bar
// must stay in view above it.
class ScreensLayout : public ::testing::TestWithParam<std::string> {
protected:
    // ScreenRect asks m_session for its frame while m_audit is being built, which works because
    // m_session is built first. Unscripted notices are allowed before a test starts, so a walk
    // names just the dialogs it has to answer.
    ScreensLayout() : m_session(Options()), m_audit(ScreenRect()) {
        m_session.dialogs().AllowUnscriptedNotices();
    }

    // Static, because it runs in the initializer list before any member of the fixture exists.
    static HandheldSession::Options Options() {
        HandheldSession::Options options;
        options.language = GetParam();
        return options;
    }

    // The size is fixed at 240 by 320, while the origin comes from the frame's global position. A
    // control is therefore judged against the handheld's screen wherever the desktop places the
    // window.
    QRect ScreenRect() {
        QWidget& frame = m_session.frame();
        return QRect(frame.mapToGlobal(QPoint(0, 0)), QSize(240, 320));
    }

    // Puts the language before each finding and picture name, so the same look in two languages
    // can be told apart.
    std::string Where(const std::string& what) const {
        return std::string(GetParam()) + " " + what;
    }

    // The screen as it is now, then with the keyboard up.
    void Look(const std::string& what) {
        // The audit without the keyboard must come first: LookWithKeyboard changes the input panel
        // and lowers it again, which leaves the screen ready for the next look.
        m_session.Settle();
        m_audit.CheckAll(Where(what));
        Save(what);
        LookWithKeyboard(what);
    }

    // Each look is kept as a picture, to see what a finding means.
    void Save(const std::string& what) {
        // Blanks and commas become underscores, so "settings, user page" in a language "de" is
        // saved as "layout_de_settings__user_page". The ".png" added here is cut off again by its
        // four characters before the call.
        std::string name = "layout_" + Where(what) + ".png";
        for (char& c : name) {
            if (c == ' ' || c == ',') {
                c = '_';
            }
        }
        m_session.SaveScreenshot(name.substr(0, name.size() - 4));
    }

    // Checks three groups against the raised keyboard: the bottom bar's buttons, other visible
    // controls that move with the bar, and the focused field. CheckAll is not used here, as
    // controls behind the keyboard would count as faults.
    void LookWithKeyboard(const std::string& what) {
        CMainFrame& frame = m_session.frame();
        frame.SetInputPanel(InputPanelRequest::Raise);
        m_session.Settle();
        CFormView& screen = m_session.Screen();
        std::vector<QWidget*> covers{frame.inputPanel()};
        std::vector<QWidget*> buttons;
        for (const int id : screen.BottomBarButtons()) {
            // Ids of zero or below and ids without a control are passed over, so the list holds
            // widgets that can be dereferenced below.
            if (QWidget* button = id > 0 ? screen.Control(id) : nullptr) {
                buttons.push_back(button);
            }
        }
        const std::string where = Where(what + " with the keyboard");
        Save(what + " with the keyboard");
        for (QWidget* button : buttons) {
            m_audit.CheckUncovered(*button, covers, where);
        }
        // What else stands in the bar (a count beside the buttons) goes up
        // with it.
        for (const auto& [id, control] : screen.Controls()) {
            // A property that was never set gives an invalid QVariant, so the mere presence of
            // "barShift" marks a control as part of the moving bar, whatever its value.
            if (control->isVisible() && control->property("barShift").isValid()) {
                m_audit.CheckUncovered(*control, covers, where);
            }
        }
        // The window's focus, also while a closed menu left it inactive.
        QWidget* focus = frame.focusWidget();
        // There is nothing to check when no widget has the focus, when the screen itself holds it,
        // or when it lies outside the screen, as in the menu bar.
        if (focus != nullptr && focus != &screen && screen.isAncestorOf(focus)) {
            std::vector<QWidget*> focusCovers = covers;
            // The bar moves up with the keyboard and could come to lie over the field, so its
            // buttons count as covers too. A focused button is left out, or it would be reported
            // as covered by itself.
            for (QWidget* button : buttons) {
                if (button != focus) {
                    focusCovers.push_back(button);
                }
            }
            m_audit.CheckUncovered(*focus, focusCovers, where);
        }
        frame.SetInputPanel(InputPanelRequest::Lower);
        m_session.Settle();
    }

    // Opens each of the menu bar's menus as a tap does and looks at it.
    void LookAtMenus(const std::string& what) {
        CMenuBar& bar = *m_session.frame().menuBar();
        for (const int button :
             {CMenuBar::kAppButton, CMenuBar::kActionButton, CMenuBar::kHelpButton}) {
            QToolButton* tool = bar.Button(button);
            // showMenu does not return until the menu is closed, so the check has to be queued
            // first and runs inside the menu's own event loop. Closing the pop-up there is what
            // lets showMenu return and the loop reach the next button.
            QTimer::singleShot(0, tool, [this, what, button] {
                QWidget* popup = QApplication::activePopupWidget();
                if (popup == nullptr) {
                    ADD_FAILURE() << "menu " << button << " did not open";
                    return;
                }
                m_audit.CheckWindow(*popup, Where(what + " menu " + std::to_string(button)),
                                    LayoutAudit::Overlaps::Checked);
                popup->close();
            });
            tool->showMenu();
            m_session.Settle();
        }
    }

    // Unlike a tool button's menu, showPopup returns at once, so the audit can simply follow it. A
    // missing combo box ends this helper but not the test that called it.
    void LookAtDropDown(int id, const std::string& what) {
        auto* combo = m_session.ControlAs<QComboBox>(id);
        ASSERT_NE(combo, nullptr);
        combo->showPopup();
        m_session.Settle();
        m_audit.CheckAll(Where(what + " drop-down " + std::to_string(id)));
        combo->hidePopup();
        m_session.Settle();
    }

    void ExpectNoFindings() { EXPECT_TRUE(m_audit.findings().empty()) << m_audit.Report(); }

    // Must stay declared before m_audit: members are built in the order of declaration, and
    // m_audit's rectangle is read from this session's frame.
    HandheldSession m_session;
    LayoutAudit m_audit;
};

TEST_P(ScreensLayout, StartAndSettingsScreensFitTheScreen) {
    Look("start screen");
    LookAtMenus("start screen");

    // The password is scripted before the press, since the press is what brings up the question.
    m_session.dialogs().EnterPasswords({"386"});
    m_session.Press(CHarvoFormView::kSettingsButton);
    ASSERT_TRUE(m_session.WaitForScreen(ScreenNumber::Settings));
    Look("settings, user page");
    auto* tabs = m_session.ControlAs<QTabBar>(CSettingView::kTabs);
    // Tabs are counted from 0, so this clicks the middle of the second one. The storage list is
    // opened after this switch.
    QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(1).center());
    Look("settings, system page");
    LookAtDropDown(CSettingView::kStorageList, "settings");
    ExpectNoFindings();
}

TEST_P(ScreensLayout, PickingScreensFitTheScreen) {
    m_session.Press(CHarvoFormView::kStartButton);
    ASSERT_TRUE(m_session.WaitForScreen(ScreenNumber::StockArea));
    Look("stock area");
    LookAtMenus("stock area");
    LookAtDropDown(CStockAreaView::kStockroomList, "stock area");
    LookAtDropDown(CStockAreaView::kAreaList, "stock area");
    auto* areas = m_session.ControlAs<QComboBox>(CStockAreaView::kAreaList);
    // The scans further down use locations in area B, so that area has to be chosen before picking
    // starts.
    areas->setCurrentIndex(areas->findText(QStringLiteral("B")));

    m_session.Press(CStockAreaView::kStartPickingButton);
    ASSERT_TRUE(m_session.WaitForScreen(ScreenNumber::PickList));
    Look("pick list");

    m_session.dialogs().ExpectInstructions();
    m_session.Press(CPickListForm::kStartButton);
    ASSERT_TRUE(m_session.WaitForScreen(ScreenNumber::ConfirmPicking));
    Look("confirm picking");
    LookAtMenus("confirm picking");
    // A scan of another location first, to see the screen in its refusing state; the right one
    // must still be accepted after it.
    m_session.Scan("B-02-01");
    Look("confirm picking, wrong location");
    m_session.Scan("B-01-01");
    // The focus is checked before the look, because the keyboard part of Look examines whichever
    // field has it: here the quantity field must stay in view.
    EXPECT_EQ(m_session.frame().focusWidget(),
              m_session.Control(ConfirmPickingView::kQuantityField));
    Look("confirm picking, location scanned");
    ExpectNoFindings();
}

TEST_P(ScreensLayout, CountScreensFitTheScreen) {
    m_session.Press(CHarvoFormView::kStartButton);
    ASSERT_TRUE(m_session.WaitForScreen(ScreenNumber::StockArea));
    m_session.Press(CStockAreaView::kStockCountButton);
    ASSERT_TRUE(m_session.WaitForScreen(ScreenNumber::ScanLocation));
    Look("count, scan location");
    m_session.Scan("A-01-01");
    Look("count, location scanned");
    m_session.Press(CStockroomLocationView::kStartButton);
    ASSERT_TRUE(m_session.WaitForScreen(ScreenNumber::ConfirmCountedQuantity));
    Look("count, confirm counted");
    // The longest count the field takes shows whole.
    m_session.Type("999999");
    Look("count, six digits");
    // Six backspaces for the six digits typed above, so the count scanned next does not land
    // behind them.
    for (int i = 0; i < 6; ++i) {
        m_session.PressKey(Qt::Key_Backspace);
    }
    // JKT100 L as expected, then JKT100 M one piece short.
    m_session.Scan("12");
    m_session.PressKey(Qt::Key_Return);
    ASSERT_TRUE(m_session.WaitForScreen(ScreenNumber::ConfirmCountedQuantity));
    m_session.Scan("26");
    m_session.PressKey(Qt::Key_Return);
    ASSERT_TRUE(m_session.WaitForScreen(ScreenNumber::ScanUniqueItems));
    m_session.Scan("100001");
    Look("count, scan unique items");
    ExpectNoFindings();
}

TEST_P(ScreensLayout, MoveScreensFitTheScreen) {
    m_session.Press(CHarvoFormView::kStartButton);
    ASSERT_TRUE(m_session.WaitForScreen(ScreenNumber::StockArea));
    m_session.Press(CStockAreaView::kMoveStockButton);
    ASSERT_TRUE(m_session.WaitForScreen(ScreenNumber::ScanLocation));
    Look("move, scan location");
    m_session.Scan("A-01-02");
    m_session.Press(CStockroomLocationView::kStartButton);
    ASSERT_TRUE(m_session.WaitForScreen(ScreenNumber::SelectProduct));
    Look("move, select product");
    // The first location leads to a choice of product; going back allows a second location, which
    // leads straight to the quantity.
    m_session.Press(CSelectProductSizeGrade::kBackButton);
    ASSERT_TRUE(m_session.WaitForScreen(ScreenNumber::ScanLocation));

    // A hundred pieces, a number of three digits everywhere.
    m_session.Scan("A-01-04");
    m_session.Press(CStockroomLocationView::kStartButton);
    ASSERT_TRUE(m_session.WaitForScreen(ScreenNumber::ConfirmCountedQuantity));
    m_session.Scan("100");
    Look("move, confirm quantity");
    m_session.PressKey(Qt::Key_Return);
    ASSERT_TRUE(m_session.WaitForScreen(ScreenNumber::ScanUniqueItems));
    Look("move, scan unique items");
    // Pressing OK brings up a question, so its answer is scripted beforehand.
    m_session.dialogs().AnswerQuestion(true);
    m_session.Press(CScanUniqueItemsForm::kOkButton);
    ASSERT_TRUE(m_session.WaitForScreen(ScreenNumber::SelectNewLocation));
    Look("move, new location");
    m_session.Scan("A-03-01");
    Look("move, new location scanned");
    m_session.Press(CSelectNewLocationForm::kOkButton);
    ASSERT_TRUE(m_session.WaitForScreen(ScreenNumber::ScanLocation));
    // The outcome stands in the bottom bar beside the buttons.
    EXPECT_FALSE(m_session.ControlAs<QLabel>(CFormView::kStatusStrip)->text().isEmpty());
    Look("move done");
    ExpectNoFindings();
}

// Runs each test once per shipped language. GoogleTest accepts just letters, digits and
// underscores in a parameter's test name, so the language name is converted first.
INSTANTIATE_TEST_SUITE_P(EveryLanguage, ScreensLayout,
                         ::testing::ValuesIn(test::ShippedLanguages(test::SourceDir())),
                         [](const auto& info) { return test::LanguageTestName(info.param); });

} // namespace
} // namespace harvo
