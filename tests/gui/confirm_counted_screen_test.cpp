/*
 * Checks one screen in its two flows: confirming a counted quantity and, with moveMode set,
 * confirming how many pieces to move out of a location. The fixture fills the document for a flow
 * and shows the screen; the tests then type, scan, tap or send commands and look at the labels,
 * the quantity field, the document and the log of service messages. Service answers and message
 * boxes are scripted, so a test queues them before the step that uses them. Much of it rests on a
 * two-step rule: a first Enter accepts the quantity and enables Save, a second one saves.
 */
#include "gui/count_screen_fixture.h"
#include "screens/confirm_quantity_counted_view.h"

namespace harvo {
namespace {

using V = CConfirmQuantityCountedView;

class ConfirmCountedScreen : public test::CountScreenFixture {
protected:
    // The document is filled before the screen is shown, because the tests read the labels
    // straight afterwards. Tests with several rounds call this again to start each one from a new
    // count.
    void ShowCount(int expected) {
        m_doc.moveMode = false;
        m_doc.countLine = Line(expected);
        ShowScreen(ScreenNumber::ConfirmCountedQuantity);
    }
    // nonUnique appears as the system quantity and is also the most that a move may take: with 12,
    // a quantity of 12 passes and 13 is refused.
    void ShowMove(int nonUnique) {
        m_doc.moveMode = true;
        m_doc.sourceLocationCode = "A-01-02";
        MoveItemLine item;
        item.PC = "BTS200";
        item.PCD = "Safety boots";
        item.SC = "42";
        item.SCD = "EU 42";
        item.GC = "A";
        item.GD = "First grade";
        item.CNO = 1001;
        item.QNU = nonUnique;
        m_doc.selectedMoveItem = item;
        ShowScreen(ScreenNumber::ConfirmCountedQuantity);
    }

    // Each call is a check as well as a question: it fails the test when the soft key and the
    // button disagree, and then returns the button's state.
    bool SaveEnabled() const {
        const bool button = Screen().Control(V::kSaveButton)->isEnabled();
        // The soft key follows the button.
        EXPECT_EQ(m_doc.softKeySets[ToIndex(ScreenNumber::ConfirmCountedQuantity)][V::kSaveSoftKey]
                      .enabled,
                  button);
        return button;
    }
};

TEST_F(ConfirmCountedScreen, CountFlowShowsTheCountLineWithAnEmptyQuantityAndSaveDisabled) {
    ShowCount(27);
    EXPECT_EQ(Text(CFormView::kTitleLabel), QStringLiteral("Confirm Counted Qty"));
    EXPECT_EQ(Text(CConfirmQuantityCountedView::kLocationCaption), QStringLiteral("Location"));
    EXPECT_EQ(Text(CConfirmQuantityCountedView::kLocation), QStringLiteral("A-01-01"));
    EXPECT_EQ(Text(ProductBlock::kProductCode), QStringLiteral("JKT100"));
    EXPECT_EQ(Text(ProductBlock::kDescription), QStringLiteral("Work jacket"));
    EXPECT_EQ(Text(ProductBlock::kSize), QStringLiteral("M Medium"));
    EXPECT_EQ(Text(ProductBlock::kGrade), QStringLiteral("A First grade"));
    EXPECT_EQ(Text(ProductBlock::kRelatedTo), QStringLiteral("General stock"));
    EXPECT_EQ(Text(CConfirmQuantityCountedView::kSystemQuantity), QStringLiteral("27"));
    EXPECT_EQ(Text(CConfirmQuantityCountedView::kQuantityCaption), QStringLiteral("Counted Qty"));
    // The expected 27 is shown as the system quantity but not put into the field, so the operator
    // has to enter a count.
    EXPECT_EQ(Text(V::kQuantityField), QString());
    EXPECT_FALSE(SaveEnabled());
    // With the focus already in the field, the operator can type or scan without tapping first.
    EXPECT_EQ(FocusedId(), V::kQuantityField);
}

TEST_F(ConfirmCountedScreen, MoveFlowShowsTheStockedItemAndItsSourceLocation) {
    ShowMove(12);
    EXPECT_EQ(Text(CFormView::kTitleLabel), QStringLiteral("Confirm Qty to Move"));
    EXPECT_EQ(Text(CConfirmQuantityCountedView::kLocationCaption),
              QStringLiteral("Source location"));
    EXPECT_EQ(Text(CConfirmQuantityCountedView::kLocation), QStringLiteral("A-01-02"));
    // The item's CNO is shown here, where the count line of the test above has "General stock".
    EXPECT_EQ(Text(ProductBlock::kRelatedTo), QStringLiteral("1001"));
    EXPECT_EQ(Text(CConfirmQuantityCountedView::kSystemQuantity), QStringLiteral("12"));
    EXPECT_EQ(Text(CConfirmQuantityCountedView::kQuantityCaption), QStringLiteral("Move Qty"));
}

// Scanned at scanner speed: six digits stand, a seventh brings the range
// message, and a scan holding anything but digits is refused whole with the
// refused cue rather than leaving its digits.
TEST_F(ConfirmCountedScreen, TheQuantityTakesSixDigitsAndRefusesAnythingElseWhole) {
    struct Case {
        std::string scanned;
        QString shown;
        bool rangeMessage;
        bool refused;
    };
    const Case cases[] = {
        {"999999", QStringLiteral("999999"), true, false},
        {"9999999", QString(), true, false},
        {"1a2B", QString(), false, true},
        {"-5", QString(), false, true},
        {"3-4", QString(), false, true},
        {"1,5", QString(), false, true},
        {"A-01-03", QString(), false, true},
    };
    ShowCount(7);
    std::size_t messages = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scanned);
        // Without this the 999999 that stands after the first row would still be in front of the
        // next scan.
        Field(V::kQuantityField)->clear();
        // Both conditions count: "999999" has the flag but only six digits, so no box is expected
        // for it. Only "9999999" queues one, and messages ends at 1.
        if (c.rangeMessage && c.scanned.size() > 6) {
            m_dialogs.ExpectMessageBox();
            ++messages;
        }
        // The number of cues before the scan tells a new refusal from one left by an earlier row,
        // which cues().back() alone could not.
        const std::size_t cues = m_dialogs.cues().size();
        ScanBurst(c.scanned);
        EXPECT_EQ(Text(V::kQuantityField), c.shown);
        // Holds for the accepted 999999 too: digits alone do not enable Save, an Enter has to
        // follow.
        EXPECT_FALSE(SaveEnabled());
        const bool refusedCue =
            m_dialogs.cues().size() > cues && m_dialogs.cues().back() == Cue::Refused;
        // A seventh character brings the refused cue as well, so "9999999" expects it although its
        // refused flag is false.
        EXPECT_EQ(refusedCue, c.refused || c.scanned.size() > 6);
    }
    // Fatal on purpose, since the lines below index the first call and need it to exist.
    ASSERT_EQ(m_dialogs.calls().size(), messages);
    EXPECT_EQ(m_dialogs.calls()[0].text, "The counted quantity may have at most 6 digits.");
    EXPECT_EQ(m_dialogs.calls()[0].caption, "Error");
}

TEST_F(ConfirmCountedScreen, APastedMixOfLettersAndSignsLeavesOnlyItsDigits) {
    ShowCount(7);
    // The text arrives in one piece, not key by key, and is filtered instead of refused: "1a-b2"
    // keeps 1 and 2, where a scan of "1a2B" leaves nothing.
    Field(V::kQuantityField)->insert(QStringLiteral("1a-b2"));
    EXPECT_EQ(Text(V::kQuantityField), QStringLiteral("12"));
}

TEST_F(ConfirmCountedScreen, FirstEnterEnablesSaveAChangeDisablesItAgainAndSecondEnterSaves) {
    ShowCount(12);
    PressKey(Qt::Key_Return);
    EXPECT_FALSE(SaveEnabled()) << "an empty quantity is never accepted";
    Type(QStringLiteral("1"));
    PressKey(Qt::Key_Return);
    EXPECT_TRUE(SaveEnabled());
    // The field now holds 12, which no Enter has accepted yet, so the approval given to 1 must not
    // carry over.
    Type(QStringLiteral("2"));
    EXPECT_FALSE(SaveEnabled());
    PressKey(Qt::Key_Return);
    EXPECT_TRUE(SaveEnabled());
    // Both Enters so far only enabled Save; nothing may have gone to the service yet.
    EXPECT_TRUE(m_runner.log().empty());

    // Equal to the expected quantity: the count goes out and the next line
    // comes on a fresh screen.
    m_runner.Answer(true);
    m_runner.Answer(true);
    // The next line comes on a screen of the same number, so only the address shows that the
    // screen was replaced. The pointer is compared and not used to reach the old screen.
    const CFormView* before = &Screen();
    PressKey(Qt::Key_Return);
    Settle();
    EXPECT_EQ(m_doc.enteredQuantity, 12);
    EXPECT_EQ(m_runner.Joined(), "7, 5");
    EXPECT_EQ(CurrentScreen(), ToIndex(ScreenNumber::ConfirmCountedQuantity));
    EXPECT_NE(&Screen(), before);
    EXPECT_FALSE(SaveEnabled());
}

TEST_F(ConfirmCountedScreen, SavingAQuantityOtherThanExpectedLeadsToTheUniqueItems) {
    // The save button and the soft key save as the second Enter does.
    for (const unsigned command : {0u, static_cast<unsigned>(V::kSaveButton)}) {
        SCOPED_TRACE(command);
        ShowCount(7);
        Type(QStringLiteral("9"));
        PressKey(Qt::Key_Return);
        m_runner.Answer(true);
        // Puts a count line back into the document while the message runs. It is removed at the
        // end of the round, before the next one sets up its own state.
        m_runner.setOnRun([this](MessageKind) { m_doc.countLine = Line(7); });
        if (command == 0) {
            Click(V::kSaveButton);
        } else {
            m_frame->SendCommand(command);
            Settle();
        }
        EXPECT_EQ(m_doc.enteredQuantity, 9);
        EXPECT_EQ(CurrentScreen(), ToIndex(ScreenNumber::ScanUniqueItems));
        m_runner.setOnRun(nullptr);
    }
    // One message 7 from each round and no 5: with 9 counted against 7 expected, the next line is
    // not fetched from here.
    EXPECT_EQ(m_runner.Joined(), "7, 7");
}

TEST_F(ConfirmCountedScreen, AFailedStockCountLeavesTheOperatorHere) {
    ShowCount(7);
    // The quantity equals the expected one, so the failed answer is the only thing that can keep
    // the operator on this screen.
    Type(QStringLiteral("7"));
    PressKey(Qt::Key_Return);
    m_runner.Answer(false);
    PressKey(Qt::Key_Return);
    Settle();
    EXPECT_EQ(CurrentScreen(), ToIndex(ScreenNumber::ConfirmCountedQuantity));
}

TEST_F(ConfirmCountedScreen, CancelEmptiesTheQuantityAndDisablesSave) {
    ShowCount(7);
    Type(QStringLiteral("5"));
    PressKey(Qt::Key_Return);
    ASSERT_TRUE(SaveEnabled());
    // Cancel does not leave the screen: it takes back the accepted 5 and returns the focus, ready
    // for another quantity.
    m_frame->SendCommand(V::kCancelButton);
    EXPECT_EQ(Text(V::kQuantityField), QString());
    EXPECT_FALSE(SaveEnabled());
    EXPECT_EQ(FocusedId(), V::kQuantityField);
}

TEST_F(ConfirmCountedScreen, BackReportsTheNextNoMoreLinesAnswerAndReturnsWhereTheCountBegan) {
    struct Case {
        bool fromPicking;
        ScreenNumber back;
    };
    for (const Case c :
         {Case{false, ScreenNumber::ScanLocation}, Case{true, ScreenNumber::ConfirmPicking}}) {
        ShowCount(7);
        // Reset in every round, or the second would pass on the true left by the first.
        m_doc.hrvo028Seen = false;
        m_doc.countFromPicking = c.fromPicking;
        // Any value other than -1 would do; it shows that going back clears the reservation.
        m_doc.stockReservationPerGradeId = 77;
        PressKey(Qt::Key_Left);
        Settle();
        EXPECT_TRUE(m_doc.hrvo028Seen);
        EXPECT_EQ(m_doc.stockReservationPerGradeId, -1);
        EXPECT_EQ(CurrentScreen(), ToIndex(c.back));
    }
}

// The second Enter, the save button and the soft key make the same check: a
// move never asks the server for more than the location holds.
TEST_F(ConfirmCountedScreen, MoveQuantityAboveTheNonUniqueStockIsRefusedOnEveryWayToSave) {
    enum class Way { SecondEnter, Button, SoftKey };
    struct Case {
        QString typed;
        bool accepted;
    };
    for (const Way way : {Way::SecondEnter, Way::Button, Way::SoftKey}) {
        // Below, exactly at and just above the 12 in stock, so the limit itself is shown to be
        // allowed.
        for (const Case& c : {Case{QStringLiteral("5"), true}, Case{QStringLiteral("12"), true},
                              Case{QStringLiteral("13"), false}}) {
            SCOPED_TRACE(c.typed.toStdString() + " way " + std::to_string(static_cast<int>(way)));
            ShowMove(12);
            Type(c.typed);
            PressKey(Qt::Key_Return);
            // Save is enabled even for 13: the first Enter does not compare with the stock, the
            // comparison comes with the attempt to save.
            ASSERT_TRUE(SaveEnabled());
            if (!c.accepted) {
                m_dialogs.ExpectMessageBox();
            }
            switch (way) {
            case Way::SecondEnter:
                PressKey(Qt::Key_Return);
                break;
            case Way::Button:
                Click(V::kSaveButton);
                break;
            case Way::SoftKey:
                m_frame->SendCommand(V::kSaveButton);
                break;
            }
            Settle();
            if (c.accepted) {
                EXPECT_EQ(m_doc.enteredQuantity, c.typed.toInt());
                EXPECT_EQ(CurrentScreen(), ToIndex(ScreenNumber::ScanUniqueItems));
            } else {
                EXPECT_EQ(m_dialogs.calls().back().text,
                          "The quantity to move is larger than the system quantity.");
                EXPECT_FALSE(SaveEnabled());
                // Still -1, so the refused 13 never reached the document.
                EXPECT_EQ(m_doc.enteredQuantity, -1);
                EXPECT_EQ(CurrentScreen(), ToIndex(ScreenNumber::ConfirmCountedQuantity));
                // The refused quantity is gone: the next digits are a new
                // quantity, not joined to it (13 then 5 gave 135).
                EXPECT_TRUE(Field(V::kQuantityField)->text().isEmpty());
                Type(QStringLiteral("5"));
                EXPECT_EQ(Field(V::kQuantityField)->text(), QStringLiteral("5"));
            }
            // The row with 13 expects -1, but the accepted 12 before it leaves 12 here, so the
            // value is put back after each row.
            m_doc.enteredQuantity = -1;
        }
    }
    // Covers all nine rounds: an accepted move goes on to the unique items without a service
    // message, and a refused one sends nothing either.
    EXPECT_TRUE(m_runner.log().empty());
}

// A tap into the field empties the checked quantity, and with it goes the
// save: nothing can send the empty field as a quantity of 0.
TEST_F(ConfirmCountedScreen, EmptyingACheckedQuantityTakesTheSaveBack) {
    ShowCount(40);
    Type(QStringLiteral("40"));
    PressKey(Qt::Key_Return);
    ASSERT_TRUE(SaveEnabled());
    // The field has the focus from typing; moving it to the frame makes the tap enter the field
    // anew.
    m_frame->setFocus();
    Tap(V::kQuantityField);
    EXPECT_EQ(Text(V::kQuantityField), QString());
    EXPECT_FALSE(SaveEnabled());
    // Tries the soft key's command and then Enter on the empty field; the empty log shows that
    // neither sent a count.
    m_frame->SendCommand(V::kSaveButton);
    PressKey(Qt::Key_Return);
    EXPECT_TRUE(m_runner.log().empty());
    EXPECT_EQ(CurrentScreen(), ToIndex(ScreenNumber::ConfirmCountedQuantity));
}

} // namespace
} // namespace harvo
