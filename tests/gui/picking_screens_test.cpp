/*
 * Drives the stock area, pick list and confirm picking screens in a real main frame, with the
 * server messages and modal dialogs scripted. A test fills the shared document with the records a
 * message would bring, queues the runner's answer or the dialog it expects, and then sends keys,
 * clicks or commands, because the frame uses up the queued items while it handles the input.
 * Results are read back from the controls, the soft key states, the document, and the logs of
 * messages, dialogs and sound cues. Those logs grow for the whole test, so loops over cases
 * compare against a count taken beforehand.
 */
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

#include "controls/icon_button.h"
#include "controls/styleable.h"
#include "gui/frame_fixture.h"
#include "gui/gui_test_app.h"
#include "gui/modal_activation.h"
#include "screens/confirm_picking_view.h"
#include "screens/pick_list_form.h"
#include "screens/screen_factory.h"
#include "screens/stock_area_view.h"
#include "shell/document/harvo_doc.h"
#include "shell/document/navigation_command.h"
#include "shell/frame/input_panel.h"
#include "shell/frame/main_frame.h"
#include "shell/frame/menu_bar.h"
#include "storage/device_folder.h"
#include "support/fake_message_runner.h"
#include "support/scripted_dialog_host.h"
#include "support/temp_device_folder.h"

namespace harvo {
namespace {

using Kind = test::ScriptedDialogHost::Kind;

// The id is what the document stores as the selected stockroom and what StockRoomArea::SRIDS
// refers to. In the plant below, plpa is 1 for the stockrooms that have areas and 0 for SPARE,
// which has none.
Stockroom MakeStockroom(std::int64_t id, std::string description, int plpa) {
    Stockroom stockroom;
    stockroom.SRIDS = id;
    stockroom.PDD = std::move(description);
    stockroom.PLPA = plpa;
    return stockroom;
}

// The first argument must be the SRIDS of a stockroom in the settings, since that is what ties the
// area to its stockroom.
StockRoomArea MakeArea(std::int64_t stockroom, std::string code) {
    StockRoomArea area;
    area.SRIDS = stockroom;
    area.ARCD = std::move(code);
    return area;
}

// The tests lean on three groups of values: SLUI is the code a scan must match, QTP 5 is the most
// that may be picked, and CNO with CAN appear in the caption of the instructions dialog. INS, PLM,
// PLE and FSC stay at their defaults, so the plain line opens no dialog by itself and asks for no
// count first. Changing a value here means changing the literals in the tests.
PickLine MakeLine() {
    PickLine line;
    line.PS = 24;
    line.SLID = 25563;
    line.SLUI = "A-01-03";
    line.PC = "VST300";
    line.PCD = "Hi-vis vest";
    line.SC = "L";
    line.SCD = "Large";
    line.GC = "A";
    line.GD = "First grade";
    line.CNO = 1002;
    line.CAN = "O'Brien & Sons";
    line.QTP = 5;
    return line;
}

// The real frame and screens with the messages faked: each test puts the
// records a message would have left into the document and then drives the
// screens with real keys and clicks.
class PickingScreensTest : public test::FrameFixture<> {
protected:
    // The settings go into the document after the frame has started, which is early enough because
    // the picking screens are first shown by the tests themselves. A test that needs another plant
    // changes m_doc.settings before it shows a screen.
    void SetUp() override {
        InstallTranslations();
        ModalsTakeTheActivation();
        StartFrame(CreateHarvoScreen, [](std::string_view) { return false; });
        // The plant of the tests: MAIN with areas A and B, SPARE without areas.
        m_doc.settings = std::make_unique<Settings>();
        // With 1 the stock area screen offers areas; one test sets 0 and expects the area list and
        // its label to be hidden.
        m_doc.settings->USLA = 1;
        // The default stockroom is SPARE, deliberately not the first in the list, so that
        // preselecting the default and falling back to the first entry give different results.
        m_doc.settings->SRID = 2;
        // The order matters as well as the ids: the tests choose from the list by index, where 0
        // is MAIN and 1 is SPARE.
        m_doc.settings->Stockrooms = {MakeStockroom(1, "MAIN", 1), MakeStockroom(2, "SPARE", 0),
                                      MakeStockroom(3, "EAST", 1)};
        // E1 belongs to EAST alone, which makes it a code that exists in the plant but is not
        // valid for MAIN.
        m_doc.settings->StockRoomAreas = {MakeArea(1, "A"), MakeArea(1, "B"), MakeArea(3, "E1")};
    }

    // Shows the screen a navigation command leads to, as the switch does.
    void ShowScreen(unsigned command, ScreenNumber expected) {
        // The answer has to be queued before the switch, because the switch runs its message
        // before it shows the screen. That message is logged too, so a test that has shown one
        // screen starts with one run.
        m_runner.Answer(true);
        m_frame->SwitchScreen(command);
        Settle();
        // A failed ASSERT leaves just this helper, not the test that called it, so the checks
        // after the call still run and may fail as a consequence.
        ASSERT_EQ(m_frame->CurrentSoftKeySet(), ToIndex(expected));
    }
    void ShowStockArea() { ShowScreen(NavigationCommand::kStart, ScreenNumber::StockArea); }
    // The line is copied into the document, so changing the caller's PickLine afterwards has no
    // effect; tests that alter it later go through m_doc.pickLineAnswer. Status code "20" is what
    // makes the switch open the confirm screen, while "30" stands for a finished list in the test
    // further down.
    void ShowConfirmPicking(const PickLine& line) {
        m_doc.pickLineAnswer = std::make_unique<PickLineAnswer>();
        m_doc.pickLineAnswer->PickLine = std::make_unique<PickLine>(line);
        m_doc.pickLineAnswer->StatusCode = "20";
        ShowScreen(NavigationCommand::kPickListStart, ScreenNumber::ConfirmPicking);
    }

    // The screen number doubles as the index of its soft key set in the document.
    static constexpr int kPickingSet = ToIndex(ScreenNumber::ConfirmPicking);

    QLineEdit* ScanField() { return Control<QLineEdit>(ConfirmPickingView::kScanField); }
    QLineEdit* QuantityField() { return Control<QLineEdit>(ConfirmPickingView::kQuantityField); }
    // Save can be reached by the button and by the soft key. True means that both are enabled;
    // false means that at least one is not, so this does not notice the two differing.
    bool SaveEnabled() {
        return Control<CIconButton>(ConfirmPickingView::kSaveButton)->isEnabled() &&
               m_doc.softKeySets[kPickingSet][ConfirmPickingView::kSaveSoftKey].enabled;
    }
    // Unlike SaveEnabled, this reports a failure when the button and the soft key disagree, and
    // then goes on with the button's state.
    bool InfoEnabled() {
        const bool button = Control<CIconButton>(ConfirmPickingView::kInfoButton)->isEnabled();
        EXPECT_EQ(button, m_doc.softKeySets[kPickingSet][ConfirmPickingView::kInfoSoftKey].enabled)
            << "the info button and miInfo differ";
        return button;
    }
    // A control without a background colour of its own yields an invalid QColor, which equals none
    // of the colours the tests compare with, so a missing colour fails the check instead of
    // passing unseen.
    QColor ScanColour() {
        return Screen()
            .StyledControl(ConfirmPickingView::kScanField)
            ->BackColour()
            .value_or(QColor());
    }
};

// A selection of -1 means that nothing has been chosen yet and leads to the default from the
// settings. An id that is set but unknown does not: 99 falls back to the first stockroom, MAIN,
// and not to the default, SPARE.
TEST_F(PickingScreensTest, StockroomAndAreaArePreselectedFromTheDefaultOrTheEarlierChoice) {
    struct Case {
        const char* what;
        std::int64_t selectedStockroom;
        std::string selectedArea;
        QString stockroom;
        QString area;
    };
    // The columns are the stored stockroom and area, then the two texts the lists should show. In
    // the fourth row E1 exists, but under EAST, so for MAIN the first area, A, is taken.
    const Case cases[] = {
        {"first visit: the device's default stockroom", -1, "-1", "SPARE", ""},
        {"coming back to a stockroom and area", 1, "B", "MAIN", "B"},
        {"no area chosen yet: the first", 1, "-1", "MAIN", "A"},
        {"an area the stockroom lacks: the first", 1, "E1", "MAIN", "A"},
        {"a stockroom that is gone: the first", 99, "-1", "MAIN", "A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_doc.selectedStockroomId = c.selectedStockroom;
        m_doc.selectedAreaCode = c.selectedArea;
        ShowStockArea();
        EXPECT_EQ(Control<QComboBox>(CStockAreaView::kStockroomList)->currentText(), c.stockroom);
        EXPECT_EQ(Control<QComboBox>(CStockAreaView::kAreaList)->currentText(), c.area);
        // Leaving the screen makes the next case enter it anew; the preselection is worked out on
        // entry from the values set in the document.
        m_frame->SwitchScreen(NavigationCommand::kBack);
        Settle();
    }
}

TEST_F(PickingScreensTest, ChoosingAnotherStockroomRefillsTheAreasAndStartingStoresTheChoice) {
    ShowStockArea();
    auto* stockrooms = Control<QComboBox>(CStockAreaView::kStockroomList);
    auto* areas = Control<QComboBox>(CStockAreaView::kAreaList);
    // SPARE has no areas: the list is empty and disabled.
    EXPECT_FALSE(areas->isEnabled());
    EXPECT_EQ(areas->count(), 0);

    // Index 0 is MAIN. The change of index alone has to refill the area list, here with A and B.
    stockrooms->setCurrentIndex(0);
    ASSERT_TRUE(areas->isEnabled());
    EXPECT_EQ(areas->count(), 2);
    areas->setCurrentIndex(1);
    m_runner.Answer(true);
    Keys("\r"); // Enter starts picking
    // The first entry is the message that opened the stock area, the second the one that starts
    // picking. Choosing in the lists sent nothing in between.
    EXPECT_EQ(m_runner.Joined(), "1 , 2 ");
    EXPECT_EQ(m_doc.selectedStockroomId, 1);
    EXPECT_EQ(m_doc.selectedAreaCode, "B");
    EXPECT_EQ(m_frame->CurrentSoftKeySet(), ToIndex(ScreenNumber::PickList));

    // A job in a stockroom without areas keeps the area code as it was.
    m_frame->SwitchScreen(NavigationCommand::kBack);
    Settle();
    // The list is looked up again instead of using the pointer from above, because the screen has
    // been left and shown again since. Index 1 is SPARE.
    Control<QComboBox>(CStockAreaView::kStockroomList)->setCurrentIndex(1);
    // No answer is queued for this job, and the checks do not ask which screen follows; they look
    // at the stored choice alone. B is left over from MAIN, although SPARE has no such area.
    Screen().ControlAs<QPushButton>(CStockAreaView::kStockCountButton)->click();
    Settle();
    EXPECT_EQ(m_doc.selectedStockroomId, 2);
    EXPECT_EQ(m_doc.selectedAreaCode, "B");
}

// Stockroom 1 does have areas, and with areas in use a stored "-1" would be preselected as A. The
// code still being "-1" after the job starts shows that the hidden list was not read into the
// document.
TEST_F(PickingScreensTest, APlantWithoutAreasHidesTheAreaListAndLeavesTheAreaCode) {
    m_doc.settings->USLA = 0;
    m_doc.selectedStockroomId = 1;
    m_doc.selectedAreaCode = "-1";
    ShowStockArea();
    EXPECT_TRUE(Control<QComboBox>(CStockAreaView::kAreaList)->isHidden());
    EXPECT_TRUE(Control<QLabel>(CStockAreaView::kAreaLabel)->isHidden());
    m_runner.Answer(true);
    Screen().ControlAs<QPushButton>(CStockAreaView::kStartPickingButton)->click();
    Settle();
    EXPECT_EQ(m_doc.selectedAreaCode, "-1");
}

// The settings still name stockroom 2 as the default, so this also covers a default that points at
// nothing.
TEST_F(PickingScreensTest, WithoutStockroomsTheThreeJobsAreDisabledAndEnterDoesNothing) {
    m_doc.settings->Stockrooms.clear();
    ShowStockArea();
    for (const int id : {CStockAreaView::kStartPickingButton, CStockAreaView::kStockCountButton,
                         CStockAreaView::kMoveStockButton}) {
        EXPECT_FALSE(Control<QPushButton>(id)->isEnabled()) << id;
    }
    Keys("\r");
    // This is the message that opened the screen; Enter added no second one.
    EXPECT_EQ(m_runner.Joined(), "1 ");
    EXPECT_EQ(m_frame->CurrentSoftKeySet(), ToIndex(ScreenNumber::StockArea));
    // Escape still goes back.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    Settle();
    EXPECT_EQ(m_frame->CurrentSoftKeySet(), ToIndex(ScreenNumber::Start));
}

// The done figures are not in the record but come from the total less what is still to do: 10 - 3
// = 7 locations and 4 - 4 = 0 products.
TEST_F(PickingScreensTest, ThePickListShowsWhatIsToDoDoneAndInTotal) {
    m_doc.pickList = std::make_unique<PickList>();
    m_doc.pickList->PLNR = 5001;
    m_doc.pickList->QL = 3;
    m_doc.pickList->QLM = 10;
    m_doc.pickList->QP = 4;
    m_doc.pickList->QPM = 4;
    // Set to true beforehand so that the check at the end can see the pick list screen clear it.
    m_doc.confirmPickLine = true;
    ShowScreen(NavigationCommand::kStartPicking, ScreenNumber::PickList);
    QStringList shown;
    for (const int id :
         {CPickListForm::kListNumber, CPickListForm::kLocationsToDo, CPickListForm::kProductsToDo,
          CPickListForm::kLocationsDone, CPickListForm::kProductsDone,
          CPickListForm::kLocationsTotal, CPickListForm::kProductsTotal}) {
        // The labels are collected in the order of the ids above, so one comparison covers them
        // all and a failure prints the whole row.
        shown << Control<QLabel>(id)->text();
    }
    EXPECT_EQ(shown, (QStringList{"5001", "3", "4", "7", "0", "10", "4"}));
    EXPECT_FALSE(m_doc.confirmPickLine);
}

// Case and a leading blank are ignored, but the rest must match in full: A-01-0 is a prefix of the
// right code and is refused all the same.
TEST_F(PickingScreensTest, TheScannedLocationIsCheckedAgainstTheLine) {
    struct Case {
        std::string scanned;
        bool accepted;
    };
    const Case cases[] = {
        {"A-01-03", true},  {"a-01-03", true}, // letter case does not matter
        {" A-01-03", true}, {"A-01-04", false}, {"A-01-0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scanned);
        // Showing the line again for each case clears the colour and text the previous one left.
        ShowConfirmPicking(MakeLine());
        ASSERT_EQ(FocusedId(), ConfirmPickingView::kScanField);
        Keys(c.scanned + "\r");
        if (c.accepted) {
            EXPECT_EQ(ScanColour(), QColor(0, 255, 0));
            EXPECT_TRUE(QuantityField()->isEnabled());
            EXPECT_EQ(FocusedId(), ConfirmPickingView::kQuantityField);
            EXPECT_TRUE(Control<QWidget>(ConfirmPickingView::kCountButton)->isEnabled());
        } else {
            EXPECT_EQ(ScanColour(), QColor(255, 51, 51));
            // The refused code stays, selected, so the next scan replaces it.
            EXPECT_EQ(ScanField()->text(), QString::fromStdString(c.scanned));
            EXPECT_EQ(ScanField()->selectedText(), ScanField()->text());
            EXPECT_TRUE(QuantityField()->text().isEmpty());
            EXPECT_FALSE(QuantityField()->isEnabled());
            EXPECT_EQ(FocusedId(), ConfirmPickingView::kScanField);
        }
        // Guards the call of back() below, which is undefined on an empty list.
        ASSERT_FALSE(m_dialogs.cues().empty());
        EXPECT_EQ(m_dialogs.cues().back(), c.accepted ? Cue::Accepted : Cue::Refused);
        // An accepted location is not enough to save; the quantity has to be checked as well.
        EXPECT_FALSE(SaveEnabled());
    }
}

// A short pick (less than the line asks for, 0 too) is confirmed once, at the
// check; the second Enter then saves without asking again.
TEST_F(PickingScreensTest, OnlyAQuantityUpToTheQuantityToPickCanBeSaved) {
    // The dialog the first Enter after the quantity should bring up, along with the answer the
    // operator gives to the short pick question.
    enum class Asked { Nothing, ShortPickYes, ShortPickNo, RangeBox };
    struct Case {
        std::string typed;
        Asked asked;
    };
    // The line asks for 5. The value 99999999999 does not fit into 32 bits, so it must end in the
    // range box and not wrap round to a number that would pass.
    const Case cases[] = {
        {"5", Asked::Nothing},     {"4", Asked::ShortPickYes}, {"0", Asked::ShortPickYes},
        {"3", Asked::ShortPickNo}, {"6", Asked::RangeBox},     {"99999999999", Asked::RangeBox},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        ShowConfirmPicking(MakeLine());
        Keys("A-01-03\r");
        // Both logs carry over from earlier cases, so the checks below count from here, after the
        // line has been shown and the location accepted.
        const std::size_t sent = m_runner.runs().size();
        const std::size_t shown = m_dialogs.calls().size();
        switch (c.asked) {
        case Asked::Nothing:
            break;
        case Asked::ShortPickYes:
        case Asked::ShortPickNo:
            // Queued before the keys are sent, since the question opens and is answered while Keys
            // is still running.
            m_dialogs.AnswerQuestion(c.asked == Asked::ShortPickYes);
            break;
        case Asked::RangeBox:
            m_dialogs.ExpectMessageBox();
            break;
        }
        Keys(c.typed + "\r");
        const bool accepted = c.asked == Asked::Nothing || c.asked == Asked::ShortPickYes;
        EXPECT_EQ(SaveEnabled(), accepted);
        EXPECT_EQ(m_dialogs.calls().size(), shown + (c.asked == Asked::Nothing ? 0 : 1));
        if (accepted) {
            // Counting is open between the accepted location and the accepted quantity, and closes
            // with the latter.
            EXPECT_FALSE(Control<QWidget>(ConfirmPickingView::kCountButton)->isEnabled());
            EXPECT_EQ(QuantityField()->text().toStdString(), c.typed);
        } else {
            const auto& asked = m_dialogs.calls().back();
            EXPECT_EQ(asked.text, Translate(m_doc.language, c.asked == Asked::RangeBox
                                                                ? "msgQtyInRange"
                                                                : "msgConfirmShortPick"));
            if (c.asked == Asked::ShortPickNo) {
                // A scanner's Enter does not finish a line short.
                EXPECT_EQ(asked.onEnter, QuestionDefault::No);
            }
            EXPECT_TRUE(QuantityField()->text().isEmpty());
            EXPECT_EQ(FocusedId(), ConfirmPickingView::kQuantityField);
        }
        EXPECT_EQ(m_runner.runs().size(), sent) << "the check sends nothing";
        if (c.asked == Asked::ShortPickYes) {
            // Asked once: the second Enter confirms.
            m_runner.Answer(true);
            Keys("\r");
            EXPECT_EQ(m_dialogs.calls().size(), shown + 1);
            EXPECT_EQ(m_runner.runs().size(), sent + 1);
            // Just "4" and "0" get this far, so std::stoi cannot overflow on the long number.
            EXPECT_EQ(m_doc.pickLineAnswer->PickLine->QtyPicked, std::stoi(c.typed));
        }
    }
}

// Two messages are expected in all: the one that opened the line and one confirmation. The status
// code stays "20", so the confirm screen remains, now with the next line.
TEST_F(PickingScreensTest, TheSecondEnterConfirmsAndTheNextLineFollows) {
    ShowConfirmPicking(MakeLine());
    PickLine next = MakeLine();
    next.SLUI = "A-01-04";
    next.QTP = 10;
    // The hook plays the server: it runs while the confirmation is being sent, checks what the
    // document holds at that moment and then puts the next line in its place. It is set after the
    // screen is shown, because the opening request is of another kind and would fail the first
    // check.
    m_runner.setOnRun([&](MessageKind kind) {
        ASSERT_EQ(kind, MessageKind::PickLineAndQuantity);
        EXPECT_TRUE(m_doc.confirmPickLine);
        EXPECT_EQ(m_doc.pickLineAnswer->PickLine->QtyPicked, 5);
        *m_doc.pickLineAnswer->PickLine = next;
    });
    m_runner.Answer(true);
    // A scanner's whole burst: code, Enter, quantity, Enter, Enter.
    Keys("A-01-03\r5\r\r");
    EXPECT_EQ(m_runner.runs().size(), 2u);
    EXPECT_EQ(Control<QLabel>(ConfirmPickingView::kLocation)->text(), QStringLiteral("A-01-04"));
    EXPECT_EQ(Control<QLabel>(ConfirmPickingView::kQuantityToPick)->text(), QStringLiteral("10"));
    EXPECT_TRUE(ScanField()->text().isEmpty());
    EXPECT_EQ(ScanColour(), QColor(255, 255, 255));
    EXPECT_EQ(FocusedId(), ConfirmPickingView::kScanField);
    EXPECT_FALSE(SaveEnabled());
    // The done sound belongs to the end of the list, not to a single line.
    EXPECT_EQ(std::count(m_dialogs.cues().begin(), m_dialogs.cues().end(), Cue::Done), 0);
}

// The hook turns the status from "20" to "30" as the confirmation goes out, which is how the
// answer says that no line follows.
TEST_F(PickingScreensTest, AFinishedListSoundsDoneAndReturnsToTheStockroomSelection) {
    ShowConfirmPicking(MakeLine());
    m_runner.setOnRun([&](MessageKind) { m_doc.pickLineAnswer->StatusCode = "30"; });
    m_runner.Answer(true);
    Keys("A-01-03\r5\r\r");
    EXPECT_EQ(m_dialogs.cues().back(), Cue::Done);
    EXPECT_EQ(m_frame->CurrentSoftKeySet(), ToIndex(ScreenNumber::StockArea));
}

// A location scanned into the quantity is refused whole, its Enter too: the
// field does not keep its digits, and the next Enter sends nothing.
TEST_F(PickingScreensTest, ALocationScannedIntoTheQuantityIsRefusedWhole) {
    // Keys stands for typing and ScanBurst for a scanner, and the field must tell them apart. The
    // refusal empties the field completely, so the 1 typed by hand before the burst goes too.
    ShowConfirmPicking(MakeLine());
    Keys("A-01-03\r");
    Keys("1");
    const std::size_t cues = m_dialogs.cues().size();
    ScanBurst("A-01-04\r");
    EXPECT_EQ(QuantityField()->text(), QString());
    EXPECT_FALSE(SaveEnabled());
    // One refusal for the whole burst, not one per character.
    ASSERT_EQ(m_dialogs.cues().size(), cues + 1);
    EXPECT_EQ(m_dialogs.cues().back(), Cue::Refused);
    Keys("\r");
    EXPECT_FALSE(SaveEnabled());
    // The refusal does not block the field: a quantity typed afterwards is checked and accepted as
    // usual.
    Keys("5\r");
    EXPECT_EQ(QuantityField()->text(), QStringLiteral("5"));
    EXPECT_TRUE(SaveEnabled());
}

// The acceptance holds for the exact text that was checked, so a single further digit withdraws
// it.
TEST_F(PickingScreensTest, ChangingAnAcceptedQuantityDisablesSaveAgain) {
    ShowConfirmPicking(MakeLine());
    Keys("A-01-03\r5\r");
    ASSERT_TRUE(SaveEnabled());
    Keys("1");
    EXPECT_FALSE(SaveEnabled());
    // The next Enter checks again rather than confirming: 51 is too many.
    m_dialogs.ExpectMessageBox();
    Keys("\r");
    // The one run is the request that opened the line; the second Enter sent no confirmation.
    EXPECT_EQ(m_runner.runs().size(), 1u);
}

// Nothing that comes between the check and the save may change what the
// operator entered: a menu opened and closed, a dialog over the screen, the
// on-screen keyboard, another window taking the activation. Each moves the
// focus away and back (or not at all); Save through the Action menu then
// confirms exactly the quantity checked.
TEST_F(PickingScreensTest, NoMenuDialogKeyboardOrActivationChangesTheEnteredValues) {
    enum class Interruption { ActionMenu, InstructionsDialog, Keyboard, OtherWindow };
    for (const Interruption interruption :
         {Interruption::ActionMenu, Interruption::InstructionsDialog, Interruption::Keyboard,
          Interruption::OtherWindow}) {
        SCOPED_TRACE(static_cast<int>(interruption));
        PickLine line = MakeLine();
        line.INS = "Handle with care";
        // The line carries instructions, so their dialog opens by itself as the screen appears and
        // has to be expected before that.
        m_dialogs.ExpectInstructions();
        m_dialogs.SetWhileOpen(test::TakeActivationAsARealModal);
        ShowConfirmPicking(line);
        Keys("A-01-03\r5\r");
        ASSERT_TRUE(SaveEnabled());
        const std::size_t sent = m_runner.runs().size();

        QMenu& actions = *m_frame->ActionMenu();
        switch (interruption) {
        case Interruption::ActionMenu:
            // popup returns at once, whereas exec would block here until the menu closed.
            actions.popup(QPoint(0, 0));
            Settle();
            actions.hide();
            break;
        case Interruption::InstructionsDialog:
            // A second expectation is needed, because the one above was used up when the line was
            // shown.
            m_dialogs.ExpectInstructions();
            QTest::mouseClick(Control<QWidget>(ConfirmPickingView::kInfoButton), Qt::LeftButton);
            break;
        case Interruption::Keyboard:
            for (int press = 0; press < 2; ++press) {
                QTest::mouseClick(m_frame->menuBar()->KeyboardButton(), Qt::LeftButton);
            }
            break;
        case Interruption::OtherWindow:
            test::TakeActivationAsARealModal();
            // Nothing hands the activation back after the other window has closed, so the frame
            // has to take it again before the focus can return to a field.
            m_frame->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(m_frame.get()));
            break;
        }
        Settle();
        EXPECT_EQ(ScanField()->text(), QStringLiteral("A-01-03"));
        EXPECT_EQ(ScanColour(), QColor(0, 255, 0));
        EXPECT_EQ(QuantityField()->text(), QStringLiteral("5"));
        ASSERT_TRUE(SaveEnabled());

        // The quantity is checked at the moment of sending, since that is what the server would
        // get.
        m_runner.setOnRun([&](MessageKind) {
            EXPECT_EQ(m_doc.pickLineAnswer->PickLine->QtyPicked, 5) << "sent";
        });
        m_runner.Answer(true);
        // The confirmation leaves the same line and status in the document, so the screen shows
        // that line again and its instructions open once more.
        m_dialogs.ExpectInstructions();
        actions.popup(QPoint(0, 0));
        Settle();
        QAction* save = nullptr;
        for (QAction* action : actions.actions()) {
            // The entry is found by the command number in its data, so the test does not depend on
            // the language of the menu.
            if (action->data().toUInt() == NavigationCommand::kConfirmPickingSave) {
                save = action;
            }
        }
        ASSERT_NE(save, nullptr);
        // A real click on the open menu takes the operator's path, including the focus changes
        // that come with it; triggering the action directly would skip them. The menu must be
        // showing for its geometry to be valid.
        QTest::mouseClick(&actions, Qt::LeftButton, Qt::NoModifier,
                          actions.actionGeometry(save).center());
        Settle();
        EXPECT_EQ(m_runner.runs().size(), sent + 1);
        // Otherwise the hook would also run for the request that opens the line in the next round,
        // where no quantity has been entered yet.
        m_runner.setOnRun(nullptr);
    }
}

// The quantity belongs to the location accepted for it: whatever empties or
// changes the accepted location starts the line afresh.
TEST_F(PickingScreensTest, ATapIntoTheAcceptedLocationStartsTheLineAfresh) {
    ShowConfirmPicking(MakeLine());
    Keys("A-01-03\r5\r");
    ASSERT_TRUE(SaveEnabled());
    QTest::mouseClick(ScanField(), Qt::LeftButton);
    EXPECT_TRUE(ScanField()->text().isEmpty());
    EXPECT_EQ(ScanColour(), QColor(255, 255, 255));
    EXPECT_TRUE(QuantityField()->text().isEmpty());
    EXPECT_FALSE(QuantityField()->isEnabled());
    EXPECT_FALSE(SaveEnabled());
    EXPECT_FALSE(Control<QWidget>(ConfirmPickingView::kCountButton)->isEnabled());
    EXPECT_FALSE(Control<QWidget>(ConfirmPickingView::kMoveButton)->isEnabled());
    // Save is no way round it: nothing goes out.
    m_frame->SendCommand(NavigationCommand::kConfirmPickingSave);
    // The save command and the button's own id are both tried, because either could reach the save
    // without going through the disabled control.
    m_frame->SendCommand(ConfirmPickingView::kSaveButton);
    EXPECT_EQ(m_runner.runs().size(), 1u);
}

// OK on the must-count message starts the count; backing out of it counts
// nothing, so the line asks again. Once a count went out the switch clears
// FSC and the line is picked.
TEST_F(PickingScreensTest, ALineToCountFirstIsPickedOnlyAfterItsCountWentOut) {
    // FSC 1 marks the line as one whose location must be counted first. The right code is scanned
    // four times: three times it brings the message, and after FSC is cleared it opens the
    // quantity.
    PickLine line = MakeLine();
    line.FSC = 1;
    ShowConfirmPicking(line);
    m_dialogs.ExpectMessageBox();
    m_runner.Answer(false); // the count line request; the count screen stays away
    Keys("A-01-03\r");
    ASSERT_EQ(m_dialogs.calls().size(), 1u);
    EXPECT_EQ(m_dialogs.calls()[0].text,
              Translate(m_doc.language, "msgLocationMustBeCountedFirst"));
    EXPECT_EQ(m_dialogs.calls()[0].icon, MessageIcon::Information);
    // The request for the count line was sent, but its failure leaves both FSC and the pick screen
    // as they were.
    EXPECT_EQ(m_runner.runs().back(), "5 ");
    EXPECT_EQ(m_doc.pickLineAnswer->PickLine->FSC, 1);
    EXPECT_FALSE(QuantityField()->isEnabled());

    // This time the count screen comes, and the operator backs out of it.
    m_doc.countLine = std::make_unique<CountLine>();
    // Cancel resets the line so that the code can be scanned again from an empty field.
    Screen().IconButton(ConfirmPickingView::kCancelButton)->click();
    m_dialogs.ExpectMessageBox();
    m_runner.Answer(true);
    Keys("A-01-03\r");
    ASSERT_EQ(CurrentScreen(), ToIndex(ScreenNumber::ConfirmCountedQuantity));
    m_frame->SendCommand(NavigationCommand::kConfirmCountedBack);
    Settle();
    ASSERT_EQ(CurrentScreen(), ToIndex(ScreenNumber::ConfirmPicking));
    m_dialogs.ExpectMessageBox();
    m_runner.Answer(false);
    Keys("A-01-03\r");
    // One message box for each of the three scans so far: having seen the count screen does not
    // count as having counted.
    EXPECT_EQ(m_dialogs.calls().size(), 3u);
    EXPECT_FALSE(QuantityField()->isEnabled());
    EXPECT_FALSE(SaveEnabled());

    m_doc.pickLineAnswer->PickLine->FSC = 0; // as after a count that went out
    Screen().IconButton(ConfirmPickingView::kCancelButton)->click();
    Keys("A-01-03\r");
    // Still three, so the fourth scan passed without the message.
    EXPECT_EQ(m_dialogs.calls().size(), 3u);
    EXPECT_TRUE(QuantityField()->isEnabled());
}

// Back while the server cannot be reached: the pick list request fails and
// the operator stays at the line, which the screen goes on showing and
// confirming. (The line was once dropped before the request, and the screen
// kept a pointer to it.)
TEST_F(PickingScreensTest, BackWhileTheServerIsDownKeepsTheLineToBeWorked) {
    // The three runs expected below are the opening request, the failed pick list request and the
    // confirmation.
    ShowConfirmPicking(MakeLine());
    m_runner.Answer(false);
    Screen().IconButton(ConfirmPickingView::kBackButton)->click();
    Settle();
    ASSERT_EQ(CurrentScreen(), kPickingSet);
    // Not fatal: the scan below is what met the freed line.
    EXPECT_TRUE(m_doc.pickLineAnswer->PickLine);

    Keys("A-01-03\r");
    EXPECT_EQ(ScanColour(), QColor(0, 255, 0));
    // The ASSERT stops the hook before the line is dereferenced, so a missing line gives a failed
    // test and not a crash.
    m_runner.setOnRun([&](MessageKind kind) {
        ASSERT_EQ(kind, MessageKind::PickLineAndQuantity);
        ASSERT_TRUE(m_doc.pickLineAnswer->PickLine) << "the confirmation names its line";
        EXPECT_EQ(m_doc.pickLineAnswer->PickLine->QtyPicked, 5);
    });
    m_runner.Answer(true);
    Keys("5\r\r");
    EXPECT_EQ(m_runner.runs().size(), 3u);

    // Once the overview is shown, the line is gone.
    m_runner.setOnRun(nullptr);
    m_runner.Answer(true);
    Screen().IconButton(ConfirmPickingView::kBackButton)->click();
    Settle();
    EXPECT_EQ(CurrentScreen(), ToIndex(ScreenNumber::PickList));
    // The line is dropped when the pick list request has succeeded, in contrast to the failed one
    // above.
    EXPECT_FALSE(m_doc.pickLineAnswer->PickLine);
}

TEST_F(PickingScreensTest, TheInfoButtonFollowsTheLinesInstructionsModificationsAndEmblems) {
    struct Case {
        const char* what;
        std::string instructions;
        std::vector<PickLineModification> modifications;
        std::vector<PickLineEmblem> emblems;
        std::string text; // of the dialog that opens by itself; empty: none opens
    };
    // The expected texts show how the parts join: emblems, then modifications, each entry as its
    // code, two blanks and its text. The instructions come last with a newline of their own in
    // front, which is there even when they are empty, as the end of the modification case shows.
    const Case cases[] = {
        {"nothing", "", {}, {}, ""},
        {"instructions", "Pack & label", {}, {}, "\nPack & label"},
        {"a modification",
         "",
         {{0, 0, "HEM", "Shorten"}},
         {},
         "\n\nModifications:\nHEM  Shorten\n\n"},
        {"emblems and instructions",
         "Left chest",
         {},
         {{0, "LOGO1", "Blue"}, {0, "FIRE", "Warden"}},
         "Emblems:\nLOGO1  Blue\nFIRE  Warden\n\nLeft chest"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PickLine line = MakeLine();
        line.INS = c.instructions;
        line.PLM = c.modifications;
        line.PLE = c.emblems;
        const std::size_t before = m_dialogs.calls().size();
        // The dialog opens during ShowConfirmPicking, so it must be expected before that call, and
        // only for the cases that have something to show.
        if (!c.text.empty()) {
            m_dialogs.ExpectInstructions();
        }
        ShowConfirmPicking(line);
        EXPECT_EQ(InfoEnabled(), !c.text.empty());
        if (c.text.empty()) {
            EXPECT_EQ(m_dialogs.calls().size(), before);
            continue;
        }
        ASSERT_EQ(m_dialogs.calls().size(), before + 1);
        const auto& shown = m_dialogs.calls().back();
        EXPECT_EQ(shown.kind, Kind::Instructions);
        EXPECT_EQ(shown.text, c.text);
        // The caption is made of the translated title, the line's CNO and its CAN. The ampersand
        // has to come through as it is, neither doubled nor dropped.
        EXPECT_EQ(shown.caption,
                  Translate(m_doc.language, "miInstructions") + " 1002 O'Brien & Sons");
    }
}

// The commands are sent to the frame as the soft keys send them, so this covers the way from the
// frame to the screen that clicks on the buttons would bypass.
TEST_F(PickingScreensTest, TheCancelAndInfoSoftKeysReachTheScreen) {
    PickLine line = MakeLine();
    line.INS = "Fold";
    m_dialogs.ExpectInstructions();
    ShowConfirmPicking(line);
    Keys("A-01-03\r5\r");
    ASSERT_TRUE(SaveEnabled());
    m_frame->SendCommand(NavigationCommand::kConfirmPickingCancel);
    EXPECT_FALSE(SaveEnabled());
    EXPECT_FALSE(QuantityField()->isEnabled());
    EXPECT_EQ(ScanColour(), QColor(255, 255, 255));
    EXPECT_EQ(FocusedId(), ConfirmPickingView::kScanField);

    m_dialogs.ExpectInstructions();
    m_frame->SendCommand(NavigationCommand::kConfirmPickingInfo);
    // One dialog came by itself with the line, the other from the soft key.
    EXPECT_EQ(m_dialogs.CallsOf(Kind::Instructions).size(), 2u);
}

TEST_F(PickingScreensTest, TheKeyboardRisesForEachFieldWhenTheSettingsAskForIt) {
    // Set before the screen is shown, so that the keyboard is already up for the first field.
    m_doc.showScreenKeyboard = "Y";
    ShowConfirmPicking(MakeLine());
    CInputPanel& panel = *m_frame->inputPanel();
    EXPECT_TRUE(panel.isShown());
    Keys("A-01-03\r");
    EXPECT_EQ(FocusedId(), ConfirmPickingView::kQuantityField);
    EXPECT_TRUE(panel.isShown());
    // Letters never reach the quantity, and Enter on an empty one does nothing.
    Keys("ABC\r");
    EXPECT_TRUE(QuantityField()->text().isEmpty());
    EXPECT_FALSE(SaveEnabled());

    // A question lowers the keyboard; back on the screen it comes up again,
    // and what was typed stays.
    Keys("3");
    // Lowers the keyboard by hand in place of the question, so that its rising again can be put
    // down to the frame's return to activation.
    m_frame->SetInputPanel(InputPanelRequest::Lower);
    test::TakeActivationAsARealModal();
    m_frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_frame.get()));
    EXPECT_TRUE(panel.isShown());
    EXPECT_EQ(QuantityField()->text(), QStringLiteral("3"));
}

TEST_F(PickingScreensTest, TheKeyboardComesBackOnTheFieldAfterADialog) {
    m_doc.showScreenKeyboard = "Y";
    ShowConfirmPicking(MakeLine());
    CInputPanel& panel = *m_frame->inputPanel();
    ASSERT_EQ(FocusedId(), ConfirmPickingView::kScanField);
    // A scan's Enter lowers it; the instructions come and go.
    m_frame->SetInputPanel(InputPanelRequest::Lower);
    m_dialogs.ExpectInstructions();
    m_frame->SendCommand(NavigationCommand::kConfirmPickingInfo);
    EXPECT_TRUE(panel.isShown());

    // The setting is changed while the screen stays open, so it has to be read when the dialog
    // closes and not remembered from when the screen was shown. With "N" the keyboard stays down.
    m_doc.showScreenKeyboard = "N";
    m_frame->SetInputPanel(InputPanelRequest::Lower);
    m_dialogs.ExpectInstructions();
    m_frame->SendCommand(NavigationCommand::kConfirmPickingInfo);
    EXPECT_FALSE(panel.isShown());
}

// The pictures are for looking at and are compared with nothing; the test fails if a screen does
// not appear or a file cannot be written. Fixed names mean that a new run replaces the files of
// the last.
TEST_F(PickingScreensTest, ScreenshotsOfThePickingScreens) {
    ShowStockArea();
    const QString dir = QString::fromStdString(test::BinaryDir()) + QStringLiteral("/screenshots");
    // Creates missing parent folders too and succeeds when the folder is already there; saving an
    // image does not create it.
    ASSERT_TRUE(QDir().mkpath(dir));
    EXPECT_TRUE(test::Snapshot(*m_frame).save(dir + QStringLiteral("/gui_stock_area.png")));
    ShowConfirmPicking(MakeLine());
    // The line's location is A-01-03, so this scan is refused and the picture shows the field in
    // its error colour.
    Keys("A-01-04\r");
    EXPECT_TRUE(
        test::Snapshot(*m_frame).save(dir + QStringLiteral("/gui_confirm_picking_wrong.png")));
}

} // namespace
} // namespace harvo
