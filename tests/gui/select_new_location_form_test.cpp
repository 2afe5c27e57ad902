/*
 * Tests the last step of a move: scanning a target location, having it checked and sending the
 * move. The fixture prepares a chosen item with its source location, and its Scan() types a code
 * and plays the service's answer by writing the target id into the document. OK may work only
 * while the field shows a code that was accepted and is not the source, so the tests follow
 * colour, OK state and message list through acceptance, refusal, replacement and Cancel. Screens
 * are checked by number, 9 being the one under test.
 */
#include <string>
#include <vector>

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include "controls/styleable.h"
#include "gui/move_screen_fixture.h"
#include "screens/select_new_location_form.h"
#include "shell/document/message_runner.h"
#include "shell/frame/input_panel.h"

namespace harvo {
namespace {

using Screen9 = CSelectNewLocationForm;

// Green marks an accepted target and red a refused one. White means that the code shown, if there
// is one, has not been checked.
const QColor kGreen(0, 255, 0);
const QColor kRed(255, 51, 51);

class SelectNewLocationTest : public test::MoveScreenFixture {
protected:
    // Leaves the document as it must be once a product to move has been chosen. The base class
    // goes first, since it prepares the document and frame used here.
    void SetUp() override {
        MoveScreenFixture::SetUp();
        MoveItemLine item;
        item.SRG = 77;
        item.PC = "BTS200";
        item.PCD = "Safety boots";
        item.SC = "42";
        item.SCD = "EU 42";
        item.GC = "A";
        item.GD = "First grade";
        item.QNU = 10;
        m_doc.selectedMoveItem = item;
        // The same number as the item's SRG above, so that the document and the selected item
        // agree.
        m_doc.stockReservationPerGradeId = 77;
        // The runner's log repeats this path after the message number, as in "4
        // zevgenericwebservice".
        m_doc.warPath = "zevgenericwebservice";
        // The location the stock stands in. An accepted target with this same id has to be refused
        // by the screen.
        m_doc.currentLocationId = kSourceId;
    }

    // Must differ from the default id of Scan(), 25570, or each plain accepted scan would count as
    // a move onto the source.
    static constexpr std::int64_t kSourceId = 25563;

    // ASSERT_EQ needs a function returning void, and on failure it leaves only this helper, not
    // the test that called it.
    void Open() {
        ShowScreen(ScreenNumber::SelectNewLocation);
        ASSERT_EQ(CurrentScreen(), 9);
    }

    // Replaces the whole list and derives each code from its id, so 501 gets 100501. An empty
    // vector gives a list without lines, which is not the same as the null pointer of a document
    // without a list.
    void GiveUniqueItems(std::vector<std::int64_t> ids) {
        m_doc.acceptedUniqueItems = std::make_unique<UniqueItemList>();
        for (const std::int64_t id : ids) {
            m_doc.acceptedUniqueItems->UniqueItemLines.push_back({id, id + 100000});
        }
    }

    QString Text(int id) { return Screen().ControlAs<QLabel>(id)->text(); }
    QLineEdit& Field() { return *Screen().ControlAs<QLineEdit>(Screen9::kScanField); }
    // A control without a background colour of its own yields an empty optional, read here as
    // white.
    QColor FieldColour() {
        return Screen().StyledControl(Screen9::kScanField)->BackColour().value_or(Qt::white);
    }
    bool OkEnabled() { return Screen().Control(Screen9::kOkButton)->isEnabled(); }

    // Types the code into the focused field as a scanner would, then Enter;
    // the service answers the location check with `accepted`, naming the
    // location `id`.
    void Scan(const QString& code, bool accepted, std::int64_t id = 25570) {
        // Captured by value, because the callback stays set after Scan() has returned and runs
        // again for later messages, such as the move itself.
        m_runner.setOnRun([this, id, accepted](MessageKind kind) {
            // The id is written for an accepted location check only; the move message passes
            // through without changing the target.
            if (kind == MessageKind::StockroomLocation && accepted) {
                m_doc.targetLocationId = id;
            }
        });
        // Has to be queued before Enter, which sends the check at once.
        m_runner.Answer(accepted);
        // Scan() does not set the focus itself. A test that has pressed another control must give
        // it back to the field first.
        ASSERT_TRUE(Field().hasFocus());
        QTest::keyClicks(&Field(), code);
        QTest::keyClick(&Field(), Qt::Key_Return);
    }
};

TEST_F(SelectNewLocationTest, ShowsTheItemAndBothQuantitiesAndTurnsLocationChecksToTheTarget) {
    struct Case {
        int entered;
        std::vector<std::int64_t> items;
        bool list;
        std::int64_t customer;
        QString nonUnique;
        QString unique;
        QString relatedTo;
    };
    // Covers the ways a quantity can be absent: -1 and 0 both show "0" as non-unique, and a null
    // list shows "0" as unique just like an empty one. Customer 0 reads "General stock", other
    // numbers are shown as they are.
    const Case cases[] = {
        {5, {}, false, 0, "5", "0", "General stock"},
        {-1, {501, 502}, true, 1001, "0", "2", "1001"},
        {3, {}, true, 0, "3", "0", "General stock"},
        {0, {503}, true, 1002, "0", "1", "1002"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.entered << " and " << c.items.size());
        m_doc.enteredQuantity = c.entered;
        // Removes the list of the previous case, which would otherwise count in a case that has
        // none.
        m_doc.acceptedUniqueItems.reset();
        if (c.list) {
            GiveUniqueItems(c.items);
        }
        m_doc.selectedMoveItem->CNO = c.customer;
        // Set back to false for each case, so that the true expected below can only come from
        // opening the screen.
        m_doc.scanTargetLocation = false;
        Open();
        EXPECT_EQ(Text(CFormView::kTitleLabel), QStringLiteral("Select New Location"));
        EXPECT_EQ(Text(ProductBlock::kProductCode), QStringLiteral("BTS200"));
        EXPECT_EQ(Text(ProductBlock::kDescription), QStringLiteral("Safety boots"));
        EXPECT_EQ(Text(ProductBlock::kSize), QStringLiteral("42 EU 42"));
        EXPECT_EQ(Text(ProductBlock::kGrade), QStringLiteral("A First grade"));
        EXPECT_EQ(Text(ProductBlock::kRelatedTo), c.relatedTo);
        EXPECT_EQ(Text(CSelectNewLocationForm::kNonUniqueCaption), QStringLiteral("Non-Unique"));
        EXPECT_EQ(Text(CSelectNewLocationForm::kNonUniqueQuantity), c.nonUnique);
        EXPECT_EQ(Text(CSelectNewLocationForm::kUniqueCaption), QStringLiteral("Unique"));
        EXPECT_EQ(Text(CSelectNewLocationForm::kUniqueQuantity), c.unique);
        EXPECT_EQ(Text(CSelectNewLocationForm::kScanCaption), QStringLiteral("Scan location"));
        EXPECT_TRUE(m_doc.scanTargetLocation);
        EXPECT_TRUE(Field().text().isEmpty());
        EXPECT_TRUE(Field().hasFocus());
        EXPECT_FALSE(OkEnabled());
    }
}

// OK can be triggered by its button, by its soft key and by a command sent to the frame. The lock
// has to hold on all three paths, since a grey button alone does not stop a command.
TEST_F(SelectNewLocationTest, OkAndItsSoftKeyMoveNothingBeforeATargetIsAccepted) {
    Open();
    // The fake runner fails the test on any message it was not given.
    Click(Screen9::kOkButton);
    TriggerSoftKey(Screen9::kOkButton);
    m_frame->SendCommand(Screen9::kOkButton);
    EXPECT_TRUE(m_runner.runs().empty());
    EXPECT_EQ(CurrentScreen(), 9);

    // A refused target keeps it so.
    Scan("A-99-99", false);
    EXPECT_EQ(FieldColour(), kRed);
    EXPECT_FALSE(OkEnabled());
    TriggerSoftKey(Screen9::kOkButton);
    // The one run is the location check itself; a move would be the second.
    EXPECT_EQ(m_runner.runs().size(), 1u);
    EXPECT_EQ(CurrentScreen(), 9);
}

// The document's countFromPicking decides the way back: 4 when the move began in picking,
// otherwise 6. The two passes also take turns between button and soft key.
TEST_F(SelectNewLocationTest, AnAcceptedTargetEnablesOkWhichMovesAndReturnsWhereTheMoveBegan) {
    for (const bool fromPicking : {false, true}) {
        SCOPED_TRACE(fromPicking);
        m_doc.countFromPicking = fromPicking;
        Open();
        // The runner keeps its runs over both passes. Remembering the size lets the check below
        // look at this pass alone: the second one starts at 2.
        const std::size_t before = m_runner.runs().size();
        Scan("A-03-01", true);
        EXPECT_EQ(m_doc.targetLocationCode, "A-03-01");
        EXPECT_EQ(FieldColour(), kGreen);
        EXPECT_TRUE(OkEnabled());
        // The focus stays in the field after an acceptance, so another scan can replace the target
        // without a tap.
        EXPECT_TRUE(Field().hasFocus());
        EXPECT_EQ(CurrentScreen(), 9);

        m_runner.Answer(true);
        if (fromPicking) {
            TriggerSoftKey(Screen9::kOkButton);
        } else {
            Click(Screen9::kOkButton);
        }
        const std::vector<std::string> runs(m_runner.runs().begin() + before,
                                            m_runner.runs().end());
        // The order matters: message 4 checks the location, and message 10 moves the stock only
        // after OK.
        EXPECT_EQ(runs,
                  (std::vector<std::string>{"4 zevgenericwebservice", "10 zevgenericwebservice"}));
        EXPECT_EQ(CurrentScreen(), fromPicking ? 4 : 6);
    }
}

TEST_F(SelectNewLocationTest, ARefusedScanAfterAnAcceptedOneDisablesOkAgain) {
    Open();
    Scan("A-03-01", true);
    ASSERT_TRUE(OkEnabled());
    // Focus in empties the field, as every new scan starts empty.
    Click(Screen9::kCancelButton);
    // Scan() requires the focus in the field, and Cancel was pressed just before.
    Field().setFocus();
    Scan("NOWHERE", false);
    EXPECT_EQ(m_doc.targetLocationCode, "NOWHERE");
    EXPECT_EQ(FieldColour(), kRed);
    EXPECT_FALSE(OkEnabled());
}

// Stock cannot move to where it stands: a target the service knows but that
// is the source is refused here, red and with the reason, and OK stays off.
TEST_F(SelectNewLocationTest, TheSourceAsTargetIsRefusedBeforeAnyMove) {
    Open();
    m_dialogs.ExpectMessageBox();
    // The service accepts the code but names the source's own id, 25563. The refusal therefore
    // comes from comparing ids on the screen, not from the answer.
    Scan("A-01-01", true, kSourceId);
    ASSERT_EQ(m_dialogs.calls().size(), 1u);
    // Looked up in the document's language, so the check does not depend on one wording.
    EXPECT_EQ(m_dialogs.calls()[0].text, Translate(m_doc.language, "HRVO041"));
    EXPECT_EQ(m_dialogs.cues().back(), Cue::Refused);
    EXPECT_EQ(FieldColour(), kRed);
    EXPECT_FALSE(OkEnabled());
    TriggerSoftKey(Screen9::kOkButton);
    EXPECT_EQ(CurrentScreen(), 9);
    EXPECT_EQ(m_runner.runs().size(), 1u) << "no move was sent";
}

// The target OK moves to is the code the field shows: emptied by Cancel, it
// is no longer accepted, and OK does nothing until a target is checked again.
TEST_F(SelectNewLocationTest, CancelEmptiesTheFieldAndWithdrawsTheAcceptedTarget) {
    Open();
    Scan("A-03-01", true);
    TriggerSoftKey(Screen9::kCancelButton);
    EXPECT_TRUE(Field().text().isEmpty());
    EXPECT_EQ(FieldColour(), QColor(Qt::white));
    EXPECT_FALSE(OkEnabled());
    TriggerSoftKey(Screen9::kOkButton);
    EXPECT_EQ(CurrentScreen(), 9);
    // Still only the location check from the scan: the soft key sent no move after Cancel.
    EXPECT_EQ(m_runner.runs().size(), 1u);
}

// A second scan after an accepted target replaces it and is checked again;
// until its Enter, OK is off, so the move never goes to a code not shown.
TEST_F(SelectNewLocationTest, ASecondTargetScanReplacesTheAcceptedOneAndIsCheckedAgain) {
    Open();
    Scan("A-03-01", true);
    ASSERT_TRUE(OkEnabled());
    // Typed without Enter. The first key already has to replace the old code and withdraw its
    // acceptance; the text would otherwise read as both codes in a row.
    QTest::keyClicks(&Field(), QStringLiteral("A-03-02"));
    EXPECT_EQ(Field().text(), QStringLiteral("A-03-02"));
    EXPECT_EQ(FieldColour(), QColor(Qt::white));
    EXPECT_FALSE(OkEnabled());
    m_runner.Answer(false);
    QTest::keyClick(&Field(), Qt::Key_Return);
    EXPECT_EQ(m_doc.targetLocationCode, "A-03-02");
    EXPECT_EQ(FieldColour(), kRed);
    EXPECT_FALSE(OkEnabled());
    Scan("A-03-03", true);
    EXPECT_EQ(Field().text(), QStringLiteral("A-03-03"));
    EXPECT_EQ(m_doc.targetLocationCode, "A-03-03");
    EXPECT_TRUE(OkEnabled());
    // Three checks, one for each Enter, and no move among them.
    EXPECT_EQ(m_runner.runs().size(), 3u);
}

// A failed move says nothing against the target, so the operator can press OK again without
// another scan.
TEST_F(SelectNewLocationTest, AFailedMoveStaysHereWithTheTargetStillAccepted) {
    Open();
    Scan("A-03-01", true);
    m_runner.Answer(false);
    Click(Screen9::kOkButton);
    EXPECT_EQ(CurrentScreen(), 9);
    EXPECT_TRUE(OkEnabled());
    m_runner.Answer(true);
    Click(Screen9::kOkButton);
    EXPECT_EQ(CurrentScreen(), 6);
}

TEST_F(SelectNewLocationTest, EnterWithAnEmptyFieldAndTheArrowKeysDoNothing) {
    Open();
    // With an empty field Enter has no code to check, and the arrows are no shortcut for Back or
    // OK on this screen.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Left, Qt::Key_Right}) {
        PressKey(key);
    }
    EXPECT_TRUE(m_runner.runs().empty());
    EXPECT_EQ(CurrentScreen(), 9);
}

// Going back one step must not lose work: items and quantity both stay in the document for screen
// 5. Discarding them is left to that screen's own Back, which asks first.
TEST_F(SelectNewLocationTest, BackKeepsTheAcceptedItemsForTheScanScreen) {
    GiveUniqueItems({501, 502});
    m_doc.enteredQuantity = 3;
    Open();
    Click(Screen9::kBackButton);
    EXPECT_EQ(CurrentScreen(), 5);
    ASSERT_TRUE(m_doc.acceptedUniqueItems);
    EXPECT_EQ(m_doc.acceptedUniqueItems->UniqueItemLines.size(), 2u);
    EXPECT_EQ(m_doc.enteredQuantity, 3);
}

TEST_F(SelectNewLocationTest, TheKeyboardRisesInTheFieldOnlyWhenTheSettingsAskForIt) {
    for (const std::string setting : {"N", "Y"}) {
        SCOPED_TRACE(setting);
        m_doc.showScreenKeyboard = setting;
        // Brings the panel to a known state, so that what is seen after Open() comes from the
        // setting and not from the pass before.
        m_frame->SetInputPanel(InputPanelRequest::Lower);
        Open();
        EXPECT_EQ(m_frame->inputPanel()->isShown(), setting == "Y");
        // Enter lowers it before the location is checked.
        Scan("A-03-01", true);
        EXPECT_FALSE(m_frame->inputPanel()->isShown());
    }
}

} // namespace
} // namespace harvo
