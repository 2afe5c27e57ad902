/*
 * Drives the product selection screen, number 8, through the move fixture and checks how its list,
 * its labels and the document stay in step. A test first puts item lines and a remembered row into
 * m_doc, then opens the screen, which turns that row into the choice. Keys, taps and scans then
 * act on the list, and ExpectChosen compares the document's choice with the current row and the
 * product code label. The later tests leave the screen by Start or Back and check the next screen
 * and what remains in the document.
 */
#include <string>
#include <vector>

#include <QHeaderView>
#include <QLabel>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "gui/move_screen_fixture.h"
#include "screens/select_product_size_grade.h"
#include "shell/document/navigation_command.h"

namespace harvo {
namespace {

using Screen8 = CSelectProductSizeGrade;

// SC and GC are fixed at "M" and "A", which the size and grade columns are checked against. QNU
// counts pieces, QUN unique items present and QUM missing unique ones; QUM defaults to 0 because
// few cases need it.
MoveItemLine Item(std::int64_t srg, std::string pc, std::string pcd, std::int64_t cno, int qnu,
                  int qun, int qum = 0) {
    MoveItemLine item;
    item.SRG = srg;
    item.PC = std::move(pc);
    item.PCD = std::move(pcd);
    item.SC = "M";
    item.GC = "A";
    item.CNO = cno;
    item.QNU = qnu;
    item.QUN = qun;
    item.QUM = qum;
    return item;
}

class SelectProductTest : public test::MoveScreenFixture {
protected:
    void GiveItems(std::vector<MoveItemLine> items) {
        // A fresh StockedItems replaces the previous one, so a test that loops starts each pass
        // without rows from the pass before.
        m_doc.stockedItems = std::make_unique<StockedItems>();
        m_doc.stockedItems->MoveItemLines = std::move(items);
    }

    // Three rows: non-unique only, customer stock with unique items, unique
    // items only.
    void GiveThreeItems() {
        // The SRG values 11, 12 and 13 follow the row numbers, so the tests compute the expected
        // id as 11 + row. CNO is 1001 in the middle row and 0 in the others, which the screen
        // shows as "General stock".
        GiveItems({Item(11, "JKT100", "Work jacket", 0, 24, 3, 1),
                   Item(12, "BTS200", "Safety boots", 1001, 0, 2),
                   Item(13, "PMP500", "Pump <spare>", 0, 0, 0, 1)});
    }

    // Call this after the items and selectedItemIndex are set, because the screen chooses its row
    // while it opens. A failed assertion in here ends this helper and not the calling test.
    void Open() {
        ShowScreen(ScreenNumber::SelectProduct);
        ASSERT_EQ(CurrentScreen(), 8);
    }

    QTreeWidget& List() { return *Screen().ControlAs<QTreeWidget>(Screen8::kList); }
    QString Text(int id) { return Screen().ControlAs<QLabel>(id)->text(); }
    // Gives -1 when the list has no current item, the same value the document uses for no choice.
    int CurrentRow() { return List().indexOfTopLevelItem(List().currentItem()); }

    // The choice as the document and the screen show it.
    void ExpectChosen(int row, std::int64_t srg, const char* pc) {
        // The index, the item's copy of SRG and stockReservationPerGradeId are separate fields of
        // the document, so each is compared. The has_value check has to come before the optional
        // is dereferenced.
        EXPECT_EQ(m_doc.selectedItemIndex, row);
        EXPECT_EQ(CurrentRow(), row);
        ASSERT_TRUE(m_doc.selectedMoveItem.has_value());
        EXPECT_EQ(m_doc.selectedMoveItem->SRG, srg);
        EXPECT_EQ(m_doc.stockReservationPerGradeId, srg);
        EXPECT_EQ(Text(Screen8::kProductCode), QString::fromUtf8(pc));
    }
};

TEST_F(SelectProductTest, ListsEveryItemInFourColumnsWithTheirWidthsAndAlignments) {
    GiveThreeItems();
    m_doc.selectedItemIndex = 1;
    Open();

    EXPECT_EQ(Text(CFormView::kTitleLabel), QStringLiteral("Select Product/Size/Grade"));
    EXPECT_EQ(Text(Screen8::kRelatedToCaption), QStringLiteral("Related to"));
    QTreeWidget& list = List();
    ASSERT_EQ(list.columnCount(), 4);
    QTreeWidgetItem* header = list.headerItem();
    const QStringList headers{header->text(0), header->text(1), header->text(2), header->text(3)};
    EXPECT_EQ(headers, (QStringList{"Product", "Size", "Grade", "Qty"}));
    // 236 pixels wide less 13 for the frame and the scroll bar, all of it
    // taken: size, grade and quantity as wide as their widest text, the
    // product the rest.
    const int usable = list.width() - 13;
    ASSERT_EQ(usable, 223);
    int total = 0;
    for (int column = 0; column < 4; ++column) {
        // Column 0 counts towards the total but skips the text check, since it gets whatever width
        // the other three leave. The comparison is strict: a text exactly as wide as its column
        // would fail.
        total += list.columnWidth(column);
        if (column == 0) {
            continue;
        }
        for (int row = 0; row < list.topLevelItemCount(); ++row) {
            const QString text = list.topLevelItem(row)->text(column);
            EXPECT_LT(list.fontMetrics().horizontalAdvance(text), list.columnWidth(column))
                << text.toStdString();
        }
    }
    EXPECT_EQ(total, usable);
    EXPECT_GT(list.columnWidth(0), list.columnWidth(1));
    // The alignment value can also hold a vertical flag, so the horizontal one is picked out with
    // a mask instead of compared for equality.
    EXPECT_TRUE(header->textAlignment(3) & Qt::AlignRight);
    EXPECT_TRUE(header->textAlignment(0) & Qt::AlignLeft);

    struct Row {
        QString product;
        QString quantity;
    };
    // The quantity is what stands there: unique items present plus pieces.
    // Missing unique items are not there to move.
    const Row rows[] = {{"Work jacket", "27"}, {"Safety boots", "2"}, {"Pump <spare>", "0"}};
    ASSERT_EQ(list.topLevelItemCount(), 3);
    for (int i = 0; i < 3; ++i) {
        QTreeWidgetItem& item = *list.topLevelItem(i);
        EXPECT_EQ(item.text(0), rows[i].product);
        EXPECT_EQ(item.text(1), QStringLiteral("M"));
        EXPECT_EQ(item.text(2), QStringLiteral("A"));
        EXPECT_EQ(item.text(3), rows[i].quantity);
        EXPECT_TRUE(item.textAlignment(3) & Qt::AlignRight);
    }
    ExpectChosen(1, 12, "BTS200");
    EXPECT_EQ(Text(Screen8::kRelatedTo), QStringLiteral("1001"));
    EXPECT_TRUE(list.hasFocus());
}

TEST_F(SelectProductTest, TheRememberedRowIsChosenAgainWhileItExistsElseTheFirst) {
    struct Case {
        int remembered;
        std::size_t rows;
        int chosen;
    };
    // With 3 rows the last valid index is 2, so a remembered 3 is one past the end and falls back
    // to row 0. The same goes for 1 with a single row, and for -1, which stands for no choice.
    const Case cases[] = {{2, 3, 2}, {0, 3, 0}, {3, 3, 0}, {5, 2, 0}, {-1, 2, 0}, {1, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "remembered " << c.remembered << " of " << c.rows);
        GiveThreeItems();
        m_doc.stockedItems->MoveItemLines.resize(c.rows);
        m_doc.selectedItemIndex = c.remembered;
        // Cleared so that the choice left by the previous pass cannot satisfy the check in this
        // one.
        m_doc.selectedMoveItem.reset();
        Open();
        // The table expects row 0 or row 2, so two product codes are enough; for row 2 the id is
        // 11 + 2 = 13.
        ExpectChosen(c.chosen, 11 + c.chosen, c.chosen == 0 ? "JKT100" : "PMP500");
    }
}

TEST_F(SelectProductTest, AnEmptyListChoosesNothing) {
    // The first pass opens the screen before this test has given the document any list, the second
    // with a list that holds no rows. Both must turn the remembered index 1 into -1.
    for (const bool answered : {false, true}) {
        if (answered) {
            GiveItems({});
        }
        m_doc.selectedItemIndex = 1;
        Open();
        EXPECT_EQ(m_doc.selectedItemIndex, -1);
        EXPECT_FALSE(m_doc.selectedMoveItem.has_value());
        EXPECT_EQ(m_doc.stockReservationPerGradeId, -1);
        EXPECT_EQ(List().topLevelItemCount(), 0);
        // Start then has nothing to start.
        Click(Screen8::kStartButton);
        EXPECT_EQ(CurrentScreen(), 8);
    }
}

TEST_F(SelectProductTest, UpAndDownMoveTheChoiceAndKeepItAtEitherEnd) {
    struct Case {
        int from;
        std::vector<Qt::Key> keys;
        int to;
    };
    // The choice stops at the ends and does not wrap. From row 2, three Ups reach row 0 with the
    // third absorbed there, so the Down that follows lands on row 1.
    const Case cases[] = {
        {0, {Qt::Key_Up}, 0},
        {2, {Qt::Key_Down}, 2},
        {0, {Qt::Key_Down}, 1},
        {0, {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down}, 2},
        {2, {Qt::Key_Up, Qt::Key_Up, Qt::Key_Up, Qt::Key_Down}, 1},
        // Other keys that move the list's row move the choice with it.
        {0, {Qt::Key_End}, 2},
        {2, {Qt::Key_Home}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.from << " to " << c.to);
        GiveThreeItems();
        m_doc.selectedItemIndex = c.from;
        Open();
        for (const Qt::Key key : c.keys) {
            PressKey(key);
        }
        ExpectChosen(c.to, 11 + c.to, c.to == 0 ? "JKT100" : c.to == 1 ? "BTS200" : "PMP500");
        EXPECT_EQ(Text(Screen8::kRelatedTo),
                  c.to == 1 ? QStringLiteral("1001") : QStringLiteral("General stock"));
        EXPECT_EQ(CurrentScreen(), 8);
    }
}

// A scan typed at the list chooses no row by its characters (the list's
// type-ahead would find PMP500), and its Enter does not go on with the row
// chosen before: the scan is refused aloud.
TEST_F(SelectProductTest, AScanAtTheListChoosesNoRowAndGoesNowhere) {
    GiveThreeItems();
    m_doc.selectedItemIndex = 0;
    Open();
    // Taken just before the scan, so a cue sounded while the screen opened is not counted as the
    // refusal.
    const std::size_t cues = m_dialogs.cues().size();
    ScanBurst("PMP500\r");
    ExpectChosen(0, 11, "JKT100");
    EXPECT_EQ(CurrentScreen(), 8);
    ASSERT_EQ(m_dialogs.cues().size(), cues + 1);
    EXPECT_EQ(m_dialogs.cues().back(), Cue::Refused);
    // The list still moves by its keys.
    PressKey(Qt::Key_Down);
    ExpectChosen(1, 12, "BTS200");
}

TEST_F(SelectProductTest, ATapOnARowChoosesItAndATapBelowTheRowsKeepsTheChoice) {
    GiveThreeItems();
    m_doc.selectedItemIndex = 0;
    Open();
    QTreeWidget& list = List();
    // visualItemRect is in viewport coordinates, which is why the click goes to the viewport and
    // not to the list widget.
    const QRect third = list.visualItemRect(list.topLevelItem(2));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, third.center());
    ExpectChosen(2, 13, "PMP500");

    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(10, list.viewport()->height() - 3));
    ExpectChosen(2, 13, "PMP500");
}

TEST_F(SelectProductTest, StartGoesOnByTheChosenItemsQuantities) {
    struct Case {
        MoveItemLine item;
        int next;
    };
    // The first item has both kinds of stock, 12 pieces and 2 unique items, and goes to screen 7.
    // The third has one missing unique item and would show quantity 0, yet Start still goes on to
    // screen 5.
    const Case cases[] = {
        // Non-unique stock first, whatever unique items there are.
        {Item(21, "A", "a", 0, 12, 2), 7},
        {Item(22, "B", "b", 0, 0, 2), 5},
        {Item(23, "C", "c", 0, 0, 0, 1), 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item.PC);
        // The filler in row 0 has one piece and would lead to screen 7, so the cases that expect 5
        // show that Start goes by the chosen row and not by the first.
        GiveItems({Item(20, "Z", "z", 0, 1, 0), c.item});
        m_doc.selectedItemIndex = 1;
        m_doc.enteredQuantity = 4;
        Open();
        // The cases for screen 5 use the soft key and the one for screen 7 the button, so both
        // ways to start are exercised.
        const bool bySoftKey = c.next == 5;
        if (bySoftKey) {
            TriggerSoftKey(Screen8::kStartButton);
        } else {
            Click(Screen8::kStartButton);
        }
        EXPECT_EQ(CurrentScreen(), c.next);
        EXPECT_EQ(m_doc.stockReservationPerGradeId, c.item.SRG);
        // No quantity of an earlier move or count is carried into this one.
        EXPECT_EQ(m_doc.enteredQuantity, -1);
    }
}

TEST_F(SelectProductTest, AnItemWithNothingToMoveGivesTheMessageAndClearsTheChoice) {
    // Row 0 could be moved and row 1 has all three quantities at zero. The message must come from
    // the chosen row, even though the list holds something movable.
    GiveItems({Item(31, "A", "a", 0, 5, 0), Item(32, "EMPTY", "e", 0, 0, 0, 0)});
    m_doc.selectedItemIndex = 1;
    Open();
    m_dialogs.ExpectMessageBox();
    Click(Screen8::kStartButton);

    ASSERT_EQ(m_dialogs.calls().size(), 1u);
    EXPECT_EQ(m_dialogs.calls()[0].text, "There are no items of this product that can be moved.");
    EXPECT_EQ(m_dialogs.calls()[0].caption, "Error");
    EXPECT_EQ(CurrentScreen(), 8);
    EXPECT_FALSE(m_doc.selectedMoveItem.has_value());
    EXPECT_EQ(m_doc.stockReservationPerGradeId, -1);

    // Start again does nothing until a row is chosen again; a tap on the same
    // row chooses it.
    Click(Screen8::kStartButton);
    EXPECT_EQ(CurrentScreen(), 8);
    QTreeWidget& list = List();
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier,
                      list.visualItemRect(list.topLevelItem(1)).center());
    ExpectChosen(1, 32, "EMPTY");
}

TEST_F(SelectProductTest, BackReturnsWhereTheMoveBeganAndForgetsTheReservation) {
    for (const bool fromPicking : {false, true}) {
        SCOPED_TRACE(fromPicking);
        GiveThreeItems();
        m_doc.countFromPicking = fromPicking;
        Open();
        // Shows that opening did set the reservation, so the -1 after Back is a real reset and not
        // a value that was there all along.
        ASSERT_EQ(m_doc.stockReservationPerGradeId, 11);
        Click(Screen8::kBackButton);
        EXPECT_EQ(CurrentScreen(), fromPicking ? 4 : 6);
        EXPECT_EQ(m_doc.stockReservationPerGradeId, -1);
    }
}

} // namespace
} // namespace harvo
