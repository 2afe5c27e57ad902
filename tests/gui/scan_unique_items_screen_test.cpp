/*
 * Runs the unique item scan screen through its count flow and its move flow, with scripted answers
 * in place of the server and the operator. A test fills m_doc, shows the screen, queues the
 * answers of runner and dialogs, and only then scans or clicks, because the action uses those
 * answers up while it runs. The outcome is read from four places: the document, the joined message
 * log, the questions asked and the current screen. In the count flow a refused item can lower the
 * entered quantity; in the move flow accepted items gather in a list that the later screens use.
 */
#include <QRegularExpression>

#include "gui/count_screen_fixture.h"
#include "screens/scan_unique_items_form.h"

namespace harvo {
namespace {

using F = CScanUniqueItemsForm;

// Tests compare this text and the next one whole with what the dialogs recorded, so a new wording
// in the screen has to be repeated here.
constexpr const char* kReduceQuestion =
    "This item was not accepted. Reduce the counted quantity by one?";
constexpr const char* kAllScannedQuestion = "Have all unique items been scanned?";

// Holds what both flows share. The helpers write to the document first and show the screen last,
// since the tests read the labels straight after showing it.
class ScanUniqueItemsScreen : public test::CountScreenFixture {
protected:
    // The difference on the screen is counted minus expected: 9 and 7 give 2, 5 and 7 give -2. The
    // list of accepted items is not touched here, so a test that repeats the flow has to reset it
    // itself.
    void ShowCount(int counted, int expected) {
        m_doc.moveMode = false;
        m_doc.countLine = Line(expected);
        m_doc.enteredQuantity = counted;
        ShowScreen(ScreenNumber::ScanUniqueItems);
    }
    // Pass -1 for "no quantity entered"; a value of 1 or more stands for a non-unique quantity
    // entered before, which changes where Back leads. Items added with Accept() before this call
    // stay in the document.
    void ShowMove(int enteredQuantity) {
        m_doc.moveMode = true;
        m_doc.sourceLocationCode = "A-02-01";
        MoveItemLine item;
        item.PC = "PMP500";
        // The angle brackets show whether the description reaches its label unaltered.
        item.PCD = "Pump <spare>";
        item.QUN = 2;
        m_doc.selectedMoveItem = item;
        m_doc.enteredQuantity = enteredQuantity;
        ShowScreen(ScreenNumber::ScanUniqueItems);
    }
    // Puts an item straight into the document, without a message in the runner's log. The list is
    // made on first use because a null pointer is how the document says that nothing was accepted
    // yet.
    void Accept(std::int64_t uid, std::int64_t code) {
        if (!m_doc.acceptedUniqueItems) {
            m_doc.acceptedUniqueItems = std::make_unique<UniqueItemList>();
        }
        m_doc.acceptedUniqueItems->UniqueItemLines.push_back(UniqueItemLine{uid, code});
    }
    // Returns the texts in the order asked. It also checks caption and Enter default of the
    // recorded questions, so a test gets those checks only by calling it.
    std::vector<std::string> Questions() const {
        std::vector<std::string> texts;
        for (const auto& call : m_dialogs.CallsOf(test::ScriptedDialogHost::Kind::Question)) {
            EXPECT_EQ(call.caption, "Harvo");
            // Each Yes lowers the count, ends it or discards items: a scanner's
            // Enter must answer No.
            EXPECT_EQ(call.onEnter, QuestionDefault::No) << call.text;
            texts.push_back(call.text);
        }
        return texts;
    }
};

// The flow decides which number is visible: the count flow shows the difference and hides the
// scanned count, the move flow does the reverse.
TEST_F(ScanUniqueItemsScreen, CountFlowShowsTheLineAndTheDifferenceButNoScannedCount) {
    ShowCount(9, 7);
    EXPECT_EQ(Text(CFormView::kTitleLabel), QStringLiteral("Scan Unique Items to Verify"));
    EXPECT_EQ(Text(CScanUniqueItemsForm::kLocation), QStringLiteral("A-01-01"));
    EXPECT_EQ(Text(ProductBlock::kProductCode), QStringLiteral("JKT100"));
    EXPECT_EQ(Text(ProductBlock::kSize), QStringLiteral("M Medium"));
    EXPECT_EQ(Text(F::kDifference), QStringLiteral("2"));
    EXPECT_TRUE(Screen().Control(F::kDifference)->isVisible());
    EXPECT_FALSE(Screen().Control(F::kScannedCount)->isVisible());
    EXPECT_EQ(FocusedId(), F::kIdField);

    ShowCount(5, 7);
    EXPECT_EQ(Text(F::kDifference), QStringLiteral("-2"));
}

// The two items are in the document before the screen opens, so the 2 can only come from the list
// and not from scans made on the screen.
TEST_F(ScanUniqueItemsScreen, MoveFlowShowsTheItemsAcceptedBeforeButNoDifference) {
    Accept(9001, 100011);
    Accept(9002, 100012);
    ShowMove(-1);
    EXPECT_EQ(Text(CFormView::kTitleLabel), QStringLiteral("Scan Unique Items to Move"));
    EXPECT_EQ(Text(CScanUniqueItemsForm::kLocation), QStringLiteral("A-02-01"));
    EXPECT_EQ(Text(ProductBlock::kDescription), QStringLiteral("Pump <spare>"));
    EXPECT_EQ(Text(F::kScannedCount), QStringLiteral("2"));
    EXPECT_TRUE(Screen().Control(F::kScannedCount)->isVisible());
    EXPECT_FALSE(Screen().Control(F::kDifference)->isVisible());
}

// One case of a count lowered by refusals. The final count is counted minus refusals but never
// below zero: 9 with two refusals gives 7, 0 with one refusal stays 0.
struct Reduction {
    int counted;
    int expected;
    int refusals; // each answered Yes; the last one opens the all-scanned question
    int finalCount;
    // True when at least one piece was really taken off. Message 7 then has to precede message 8.
    bool countSentAgain;
};

// Adds the parameter to the fixture. GoogleTest builds a new fixture object for each value, so no
// count or queued answer carries over between cases.
class ReductionOfTheCount : public ScanUniqueItemsScreen,
                            public ::testing::WithParamInterface<Reduction> {};

// Nobody presses OK here: the last Yes opens the all-scanned question within the same scan. For 9
// counted, 7 expected and two refusals, the count goes 9, 8, 7 and the log reads "item 100001,
// item 100002, 7, 8, 5".
TEST_P(ReductionOfTheCount, RefusedItemsTakenOffTheCountOpenTheAllScannedQuestionByThemselves) {
    const Reduction& c = GetParam();
    ShowCount(c.counted, c.expected);
    std::string log;
    std::vector<std::string> questions;
    // All refusals and answers are queued before the first scan, because the last scan runs
    // through questions and messages without returning to the test.
    for (int i = 1; i <= c.refusals; ++i) {
        m_runner.RefuseItem();
        m_dialogs.AnswerQuestion(true);
        log += "item 10000" + std::to_string(i) + ", ";
        questions.push_back(kReduceQuestion);
    }
    // This extra Yes belongs to the all-scanned question that follows the last reduction.
    m_dialogs.AnswerQuestion(true);
    questions.push_back(kAllScannedQuestion);
    // The lowered count goes out again before the correction; then the next
    // line is asked for.
    const int messages = c.countSentAgain ? 3 : 2;
    // One positive answer for each message that follows the items: 7, 8 and 5, or just 8 and 5
    // when the count stands as first sent.
    for (int i = 0; i < messages; ++i) {
        m_runner.Answer(true);
    }
    log += c.countSentAgain ? "7, 8, 5" : "8, 5";

    for (int i = 1; i <= c.refusals; ++i) {
        Scan(QStringLiteral("10000%1").arg(i));
    }
    EXPECT_EQ(m_doc.enteredQuantity, c.finalCount);
    EXPECT_EQ(m_runner.Joined(), log);
    EXPECT_EQ(Questions(), questions);
    EXPECT_EQ(CurrentScreen(), ToIndex(ScreenNumber::ConfirmCountedQuantity));
}

INSTANTIATE_TEST_SUITE_P(ScanUniqueItemsScreen, ReductionOfTheCount,
                         ::testing::Values(
                             // Down to the expected quantity.
                             Reduction{9, 7, 2, 7, true},
                             // Down to nothing.
                             Reduction{1, 7, 1, 0, true},
                             // Nothing to take off: straight to the question, and
                             // the count as first sent stands.
                             Reduction{0, 7, 1, 0, false}));

TEST_F(ScanUniqueItemsScreen, ALoweredCountThatDoesNotArriveHoldsTheCorrectionBack) {
    ShowCount(9, 7);
    m_runner.RefuseItem();
    m_dialogs.AnswerQuestion(true);
    Scan(QStringLiteral("100001"));
    // 9 less 1 is 8, still above the expected 7, so the all-scanned question has not opened by
    // itself and OK has to be pressed below.
    ASSERT_EQ(m_doc.enteredQuantity, 8);

    // Corrected from the count as first sent, the stock would keep the item
    // taken off as a piece.
    m_dialogs.AnswerQuestion(true);
    // A single answer is queued, for message 7. Its failure must end the chain, so the log may not
    // show an 8 after it.
    m_runner.Answer(false);
    Click(F::kOkButton);
    EXPECT_EQ(CurrentScreen(), ToIndex(ScreenNumber::ScanUniqueItems));
    EXPECT_EQ(m_runner.Joined(), "item 100001, 7");

    // The second OK asks again and repeats message 7, since the lowered count has not arrived yet.
    // Hence three answers, for 7, 8 and 5, and two 7s in the log.
    m_dialogs.AnswerQuestion(true);
    m_runner.Answer(true);
    m_runner.Answer(true);
    m_runner.Answer(true);
    Click(F::kOkButton);
    EXPECT_EQ(m_runner.Joined(), "item 100001, 7, 7, 8, 5");
    EXPECT_EQ(CurrentScreen(), ToIndex(ScreenNumber::ConfirmCountedQuantity));
}

// Counted 1 of 40: the first refused item takes the count to 0, the
// all-scanned question is answered No, a second refused item finds nothing
// left to take off. The 0 must still reach the server before the correction.
TEST_F(ScanUniqueItemsScreen, ACountLoweredToNothingGoesOutAfterAnAllScannedNo) {
    ShowCount(1, 40);
    m_runner.RefuseItem();
    m_dialogs.AnswerQuestion(true);  // reduce by one
    m_dialogs.AnswerQuestion(false); // all scanned? not yet
    Scan(QStringLiteral("100001"));
    // Zero opens the all-scanned question although 40 were expected. The No keeps the operator
    // here and sends nothing, which is why the two items stand next to each other in the log.
    ASSERT_EQ(m_doc.enteredQuantity, 0);

    m_runner.RefuseItem();
    m_dialogs.AnswerQuestion(true); // reduce by one, at 0
    m_dialogs.AnswerQuestion(true); // all scanned
    m_runner.Answer(true);
    m_runner.Answer(true);
    m_runner.Answer(true);
    Scan(QStringLiteral("100002"));
    EXPECT_EQ(m_doc.enteredQuantity, 0);
    EXPECT_EQ(m_runner.Joined(), "item 100001, item 100002, 7, 8, 5");
    EXPECT_EQ(Questions(), (std::vector<std::string>{kReduceQuestion, kAllScannedQuestion,
                                                     kReduceQuestion, kAllScannedQuestion}));
    EXPECT_EQ(CurrentScreen(), ToIndex(ScreenNumber::ConfirmCountedQuantity));
}

// In the count flow the refused code is cleared from the field even when the count stays. The move
// flow leaves it there.
TEST_F(ScanUniqueItemsScreen, ARefusalAnsweredNoKeepsTheCountAndTurnsTheFieldRed) {
    ShowCount(9, 7);
    m_runner.RefuseItem();
    m_dialogs.AnswerQuestion(false);
    Scan(QStringLiteral("999999"));
    EXPECT_EQ(m_doc.enteredQuantity, 9);
    EXPECT_EQ(Text(F::kDifference), QStringLiteral("2"));
    EXPECT_EQ(Text(F::kIdField), QString());
    EXPECT_EQ(BackColour(F::kIdField), kRed);
    EXPECT_EQ(Questions(), std::vector<std::string>{kReduceQuestion});
}

// A look-up that got no answer (the network, the service) says nothing about
// the item: no question, no change of the count or the items; the code stays,
// selected, so Enter tries again and a new scan replaces it.
TEST_F(ScanUniqueItemsScreen, AFailedLookUpChangesNothing) {
    // Both flows must react alike to a missing answer, so the same steps run twice, with the
    // number each flow shows: "0" scanned items for the move, a difference of "2" for the count.
    for (const bool move : {false, true}) {
        SCOPED_TRACE(move ? "move" : "count");
        if (move) {
            ShowMove(-1);
        } else {
            ShowCount(9, 7);
        }
        m_runner.FailItemLookup();
        Scan(QStringLiteral("100001"));
        EXPECT_EQ(m_doc.enteredQuantity, move ? -1 : 9);
        EXPECT_EQ(Text(move ? F::kScannedCount : F::kDifference),
                  move ? QStringLiteral("0") : QStringLiteral("2"));
        EXPECT_EQ(m_doc.acceptedUniqueItems, nullptr);
        EXPECT_EQ(Text(F::kIdField), QStringLiteral("100001"));
        // The selection is what lets the next scan overwrite the code instead of being added to
        // its end.
        EXPECT_EQ(Field(F::kIdField)->selectedText(), QStringLiteral("100001"));
        EXPECT_EQ(BackColour(F::kIdField), QColor(Qt::white));
        EXPECT_TRUE(Questions().empty());

        // Only Enter is pressed, without typing the code again. The log therefore holds the same
        // item twice in each pass, four entries in all.
        m_runner.AcceptItem(9001);
        PressKey(Qt::Key_Return);
        EXPECT_EQ(BackColour(F::kIdField), kGreen);
        ASSERT_NE(m_doc.acceptedUniqueItems, nullptr);
        // The count pass expects a null list after its failed look-up, and ShowCount() does not
        // clear what the move pass accepted.
        m_doc.acceptedUniqueItems.reset();
    }
    EXPECT_EQ(m_runner.Joined(), "item 100001, item 100001, item 100001, item 100001");
}

// The duplicate is found in the list already held, before a message goes out: after two scans of
// 100001 the log still has one entry, and count and list are unchanged.
TEST_F(ScanUniqueItemsScreen, AnAcceptedCodeIsNeverSentTwice) {
    ShowCount(9, 7);
    m_runner.AcceptItem(9001);
    Scan(QStringLiteral("100001"));
    EXPECT_EQ(BackColour(F::kIdField), kGreen);
    EXPECT_EQ(Text(F::kIdField), QString());
    ASSERT_NE(m_doc.acceptedUniqueItems, nullptr);
    EXPECT_EQ(m_dialogs.cues(), std::vector<Cue>{Cue::Accepted});

    m_dialogs.ExpectMessageBox();
    Scan(QStringLiteral("100001"));
    EXPECT_EQ(m_runner.Joined(), "item 100001");
    EXPECT_EQ(m_dialogs.calls().back().text, "This unique item has already been accepted.");
    EXPECT_EQ(BackColour(F::kIdField), kRed);
    EXPECT_EQ(m_doc.acceptedUniqueItems->UniqueItemLines.size(), 1u);
    EXPECT_EQ(m_doc.enteredQuantity, 9);
    // A duplicate sounds unlike a refusal, and unlike an acceptance.
    EXPECT_EQ(m_dialogs.cues(), (std::vector<Cue>{Cue::Accepted, Cue::AlreadyScanned}));

    // The refused code stays selected: the next scan replaces it.
    m_runner.AcceptItem(9002);
    Scan(QStringLiteral("100002"));
    EXPECT_EQ(m_runner.Joined(), "item 100001, item 100002");
    EXPECT_EQ(m_doc.acceptedUniqueItems->UniqueItemLines.size(), 2u);
}

// The check happens while typing, not on Enter, so nothing reaches the runner. The refusal drops
// what was typed up to and including the bad character, and later keys start afresh: "1000-1"
// leaves "1", "10.01" leaves "01".
TEST_F(ScanUniqueItemsScreen, ACodeWithAnythingButLettersAndDigitsIsRefusedAsTyped) {
    struct Case {
        QString typed;
        bool refused;
    };
    const Case cases[] = {
        {QStringLiteral("1000-1"), true},
        {QStringLiteral("1000 1"), true},
        {QStringLiteral("10.01"), true},
        {QStringLiteral("AB1234cd"), false},
    };
    ShowCount(9, 7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // The previous case leaves its last characters in the field, and they would be mixed into
        // the expected text of this one.
        Field(F::kIdField)->clear();
        // The cues are compared as a whole list below, so those of earlier cases have to go.
        m_dialogs.ClearCues();
        if (c.refused) {
            m_dialogs.ExpectMessageBox();
        }
        Type(c.typed);
        if (c.refused) {
            EXPECT_EQ(m_dialogs.calls().back().text,
                      "The ID code may only hold the letters A-Z and a-z and the digits 0-9.");
            EXPECT_EQ(m_dialogs.calls().back().caption, "Error");
            EXPECT_EQ(m_dialogs.cues(), std::vector<Cue>{Cue::Refused});
            // Only what was typed after the refusal stays.
            EXPECT_EQ(Text(F::kIdField),
                      c.typed.mid(
                          c.typed.indexOf(QRegularExpression(QStringLiteral("[^A-Za-z0-9]"))) + 1));
        } else {
            EXPECT_EQ(Text(F::kIdField), c.typed);
        }
    }
    EXPECT_TRUE(m_runner.log().empty());
}

TEST_F(ScanUniqueItemsScreen, AnEmptyScanSendsNothing) {
    ShowCount(9, 7);
    PressKey(Qt::Key_Return);
    EXPECT_TRUE(m_runner.log().empty());
}

// Goes through the three outcomes of OK in turn: a No sends nothing, a Yes with a refused
// correction stays here, and a Yes with an accepted one asks for the next line.
TEST_F(ScanUniqueItemsScreen, OkAsksWhetherAllAreScannedAndCorrectsTheStockOnYes) {
    ShowCount(9, 7);
    m_dialogs.AnswerQuestion(false);
    Click(F::kOkButton);
    EXPECT_EQ(CurrentScreen(), ToIndex(ScreenNumber::ScanUniqueItems));
    EXPECT_TRUE(m_runner.log().empty());

    // A correction the server refuses leaves the operator here.
    m_dialogs.AnswerQuestion(true);
    m_runner.Answer(false);
    // The soft key's command takes the same path as a click on the button, question included.
    m_frame->SendCommand(F::kOkButton);
    EXPECT_EQ(CurrentScreen(), ToIndex(ScreenNumber::ScanUniqueItems));

    m_dialogs.AnswerQuestion(true);
    // Two answers, for the correction and for the next line. The first 8 in the log below is the
    // refused attempt from before.
    m_runner.Answer(true);
    m_runner.Answer(true);
    Click(F::kOkButton);
    // No reduction was made: the count is not sent again.
    EXPECT_EQ(m_runner.Joined(), "8, 8, 5");
    EXPECT_EQ(CurrentScreen(), ToIndex(ScreenNumber::ConfirmCountedQuantity));
}

// Back sends message 5 in all three cases. If it succeeds, the count entry opens; if it fails, the
// operator returns to where the count began, the picking screen or the location scan.
TEST_F(ScanUniqueItemsScreen, CountFlowBackAsksForTheLineAgain) {
    struct Case {
        bool lineAnswered;
        bool fromPicking;
        ScreenNumber next;
    };
    const Case cases[] = {
        {true, false, ScreenNumber::ConfirmCountedQuantity},
        {false, false, ScreenNumber::ScanLocation},
        {false, true, ScreenNumber::ConfirmPicking},
    };
    for (const Case& c : cases) {
        ShowCount(9, 7);
        // Set after the screen is shown, so the choice has to be made from the document at the
        // moment Back is pressed.
        m_doc.countFromPicking = c.fromPicking;
        m_runner.Answer(c.lineAnswered);
        Click(F::kBackButton);
        EXPECT_EQ(CurrentScreen(), ToIndex(c.next));
    }
    EXPECT_EQ(m_runner.Joined(), "5, 5, 5");
}

// A refusal in the move flow does not touch a count, so no question answer is queued for it. The
// number shown is the size of the accepted list and stays at 1 when 100021 is refused.
TEST_F(ScanUniqueItemsScreen, MoveFlowCountsAcceptedItemsAndAsksNothingOnARefusal) {
    ShowMove(-1);
    m_runner.AcceptItem(9001);
    Scan(QStringLiteral("100011"));
    EXPECT_EQ(Text(F::kScannedCount), QStringLiteral("1"));
    m_runner.RefuseItem();
    Scan(QStringLiteral("100021"));
    EXPECT_EQ(BackColour(F::kIdField), kRed);
    EXPECT_EQ(Text(F::kScannedCount), QStringLiteral("1"));
    EXPECT_EQ(Text(F::kIdField), QStringLiteral("100021"));
    // The refusal's message box took the focus; coming back empties the field.
    m_frame->setFocus();
    Tap(F::kIdField);
    m_runner.AcceptItem(9002);
    Scan(QStringLiteral("100012"));
    EXPECT_EQ(Text(F::kScannedCount), QStringLiteral("2"));
    EXPECT_EQ(m_runner.Joined(), "item 100011, item 100021, item 100012");

    m_dialogs.AnswerQuestion(true);
    Click(F::kOkButton);
    EXPECT_EQ(CurrentScreen(), ToIndex(ScreenNumber::SelectNewLocation));
    // The list must survive the change of screen, because the next screen shows its size as the
    // unique quantity.
    EXPECT_EQ(m_doc.acceptedUniqueItems->UniqueItemLines.size(), 2u);
}

// A Yes throws away the items and the entered quantity together. The 3 is reset to -1, and Back
// leads to the product selection rather than to the quantity entry.
TEST_F(ScanUniqueItemsScreen, MoveFlowBackWithAcceptedItemsDiscardsThemAllOnlyOnYes) {
    Accept(9001, 100011);
    Accept(9002, 100012);
    ShowMove(3);
    m_dialogs.AnswerQuestion(false);
    Click(F::kBackButton);
    EXPECT_EQ(CurrentScreen(), ToIndex(ScreenNumber::ScanUniqueItems));
    EXPECT_EQ(m_doc.acceptedUniqueItems->UniqueItemLines.size(), 2u);

    m_dialogs.AnswerQuestion(true);
    Click(F::kBackButton);
    EXPECT_EQ(m_doc.acceptedUniqueItems, nullptr);
    EXPECT_EQ(m_doc.enteredQuantity, -1);
    EXPECT_EQ(CurrentScreen(), ToIndex(ScreenNumber::SelectProduct));
    // One question for each press of Back, the one answered No included.
    EXPECT_EQ(Questions().size(), 2u);
}

TEST_F(ScanUniqueItemsScreen, MoveFlowBackWithoutItemsReturnsAtOnce) {
    struct Case {
        int enteredQuantity;
        ScreenNumber next;
    };
    // A non-unique quantity entered before leads back to its entry.
    for (const Case c :
         {Case{-1, ScreenNumber::SelectProduct}, Case{3, ScreenNumber::ConfirmCountedQuantity}}) {
        // Without accepted items the entered quantity alone picks the target. Only the case with 3
        // gets a Yes queued; both cases must end with -1, so that no old quantity is left in the
        // document.
        ShowMove(c.enteredQuantity);
        if (c.enteredQuantity >= 1) {
            m_dialogs.AnswerQuestion(true);
        }
        Click(F::kBackButton);
        EXPECT_EQ(CurrentScreen(), ToIndex(c.next));
        EXPECT_EQ(m_doc.enteredQuantity, -1);
    }
}

// On the location scan screen Left goes back and Right starts. Here neither key may leave the
// screen, as that would bypass the questions asked by Back and OK.
TEST_F(ScanUniqueItemsScreen, ArrowKeysAreSwallowed) {
    ShowCount(9, 7);
    PressKey(Qt::Key_Left);
    PressKey(Qt::Key_Right);
    EXPECT_EQ(CurrentScreen(), ToIndex(ScreenNumber::ScanUniqueItems));
}

} // namespace
} // namespace harvo
