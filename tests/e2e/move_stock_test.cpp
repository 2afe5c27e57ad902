/*
 * Moves stock through the handheld screens against a real database and compares what the screens
 * show with what the tables hold afterwards. A move starts from the stock area screen or from a
 * pick line, then passes through product selection and quantity where they are needed, the scan of
 * unique items and the choice of a new location. The helpers each drive one of these steps and
 * expect the session to be on the right screen already. Totals for the whole plant, taken before
 * and after, show that a move neither creates nor loses stock.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "e2e/support/handheld_session.h"
#include "screens/confirm_picking_view.h"
#include "screens/confirm_quantity_counted_view.h"
#include "screens/harvo_form_view.h"
#include "screens/pick_list_form.h"
#include "screens/scan_unique_items_form.h"
#include "screens/select_new_location_form.h"
#include "screens/select_product_size_grade.h"
#include "screens/stock_area_view.h"
#include "screens/stockroom_location_view.h"

namespace harvo {
namespace {

using test::HandheldSession;

// A missing control gives a text that no check expects, so the test fails with a readable message
// instead of a crash on a null pointer.
std::string LabelText(HandheldSession& session, int id) {
    const auto* label = session.ControlAs<QLabel>(id);
    return label != nullptr ? label->text().toStdString() : std::string("<no label>");
}

// What a location holds of one product, size and grade: its pieces and its
// unique items present.
struct LineStock {
    std::int64_t pieces = 0;
    std::int64_t items = 0;
    friend bool operator==(const LineStock&, const LineStock&) = default;
};

// Asks two questions of the same stock lines: the sum of their pieces and the number of present
// unique items attached to them. Both match on location, product and size and take in any grade. A
// location without such a line gives {0, 0}.
LineStock StockOf(HandheldSession& session, const std::string& location, const std::string& product,
                  const std::string& size) {
    // The order matters: location, product and size are bound to ?1, ?2 and ?3 in both queries.
    const std::vector<std::string> where{location, product, size};
    const char* line = "FROM stock_lines s JOIN locations l ON l.id = s.location_id "
                       "JOIN products p ON p.id = s.product_id JOIN sizes z ON z.id = s.size_id "
                       "WHERE l.scan_code = ?1 AND p.code = ?2 AND z.code = ?3";
    return {session.QueryInteger(std::string("SELECT COALESCE(SUM(s.quantity), 0) ") + line, where),
            session.QueryInteger(std::string("SELECT count(*) FROM unique_items u JOIN "
                                             "stock_lines s ON s.id = u.stock_line_id "
                                             "JOIN locations l ON l.id = s.location_id "
                                             "JOIN products p ON p.id = s.product_id "
                                             "JOIN sizes z ON z.id = s.size_id "
                                             "WHERE u.present = 1 AND l.scan_code = ?1 AND "
                                             "p.code = ?2 AND z.code = ?3"),
                                 where)};
}

// The id of the location where a unique item, by its code, lies now.
std::int64_t ItemLocationId(HandheldSession& session, std::int64_t code) {
    // An item gets its location through its stock line, so a moved item shows up here as attached
    // to a line at the target.
    return session.QueryInteger("SELECT s.location_id FROM unique_items u JOIN stock_lines s ON "
                                "s.id = u.stock_line_id WHERE u.present = 1 AND u.code = ?1",
                                {std::to_string(code)});
}

// Gives the id to compare with ItemLocationId, which also returns an id and not a scan code.
std::int64_t LocationId(HandheldSession& session, const std::string& code) {
    return session.QueryInteger("SELECT id FROM locations WHERE scan_code = ?1", {code});
}

// Counts over the whole database without looking at locations, so the number has to be the same
// before and after a move.
std::int64_t PlantItems(HandheldSession& session) {
    return session.QueryInteger("SELECT count(*) FROM unique_items WHERE present = 1");
}

// From the start screen to the scan location screen of a move, in the device's
// default stockroom and area (MAIN, area A).
void OpenMoveStock(HandheldSession& session) {
    session.Press(CHarvoFormView::kStartButton);
    // A failed ASSERT in a helper returns from the helper only. The calling test goes on and
    // usually fails again at its next check of the screen, so the first failure is the one to
    // read.
    ASSERT_TRUE(session.WaitForScreen(ScreenNumber::StockArea));
    session.Press(CStockAreaView::kMoveStockButton);
    ASSERT_TRUE(session.WaitForScreen(ScreenNumber::ScanLocation));
}

// Scans the source location and starts the move from it.
void StartAt(HandheldSession& session, const std::string& location) {
    session.Scan(location);
    // The start button is enabled once the location has been accepted, so its state is checked
    // before the press.
    ASSERT_EQ(session.Control(CStockroomLocationView::kStartButton)->isEnabled(), true)
        << location << " was refused";
    session.Press(CStockroomLocationView::kStartButton);
}

// Types a quantity on the confirm quantity screen and confirms it with the two
// Enters that check it and save it.
void EnterQuantity(HandheldSession& session, int quantity) {
    // Checked first because the same digits scanned on another screen would be taken for something
    // else, such as a location or an item code.
    ASSERT_EQ(session.CurrentScreen(), ToIndex(ScreenNumber::ConfirmCountedQuantity));
    session.Scan(std::to_string(quantity));
    session.PressKey(Qt::Key_Return);
}

// When the label is missing, std::stoi throws on the replacement text, and GoogleTest reports the
// exception as a failure of the test.
int ScannedCount(HandheldSession& session) {
    return std::stoi(LabelText(session, CScanUniqueItemsForm::kScannedCount));
}

// Scans unique items on the scan unique items screen; each one must be taken.
void ScanItems(HandheldSession& session, const std::vector<std::int64_t>& codes) {
    ASSERT_EQ(session.CurrentScreen(), ToIndex(ScreenNumber::ScanUniqueItems));
    for (const std::int64_t code : codes) {
        // The count is read again before each scan and not assumed to start at 0. That lets the
        // helper carry on after a return to this screen: with one item already accepted, the next
        // scan has to make it 2.
        const int before = ScannedCount(session);
        session.Scan(std::to_string(code));
        ASSERT_EQ(ScannedCount(session), before + 1) << code << " was not accepted";
    }
}

// OK on the scan unique items screen, answering that all have been scanned.
void FinishScanning(HandheldSession& session) {
    // The answer is scripted before the press, since the question appears while the press is being
    // handled and would fail the test without a script.
    session.dialogs().AnswerQuestion(true);
    session.Press(CScanUniqueItemsForm::kOkButton);
    ASSERT_TRUE(session.WaitForScreen(ScreenNumber::SelectNewLocation));
}

// Scans the target on the new location screen and moves.
void MoveTo(HandheldSession& session, const std::string& target, ScreenNumber back) {
    // The caller names the screen that must follow, because it depends on where the move began:
    // the scan location screen for a move from the stock area screen, the confirm picking screen
    // for one from a pick line.
    ASSERT_EQ(session.CurrentScreen(), ToIndex(ScreenNumber::SelectNewLocation));
    session.Scan(target);
    ASSERT_TRUE(session.Control(CSelectNewLocationForm::kOkButton)->isEnabled())
        << target << " was refused";
    session.Press(CSelectNewLocationForm::kOkButton);
    ASSERT_TRUE(session.WaitForScreen(back));
}

// Fails for each recorded dialog that is not a question and prints its text. Tests that expect a
// message box do not call this.
void ExpectNoErrors(HandheldSession& session) {
    for (const auto& call : session.dialogs().calls()) {
        EXPECT_EQ(call.kind, test::ScriptedDialogHost::Kind::Question) << call.text;
    }
}

// Of the 10 pieces in size 42, 4 move: 6 stay, 4 arrive, and size 44 at the same location keeps
// what it had.
TEST(MoveStockEndToEnd, ANonUniqueQuantityMovesFromALocationOfSeveralItems) {
    HandheldSession session;
    const std::int64_t plant = session.PlantStock();
    const LineStock source = StockOf(session, "A-01-02", "BTS200", "42");
    const LineStock other = StockOf(session, "A-01-02", "BTS200", "44");
    // Guards the starting data. If it changes, the test stops here and not at a puzzling
    // difference after the move.
    ASSERT_EQ(source, (LineStock{10, 0}));

    OpenMoveStock(session);
    session.SaveScreenshot("move_scan_location");
    StartAt(session, "A-01-02");
    ASSERT_TRUE(session.WaitForScreen(ScreenNumber::SelectProduct));
    auto* list = session.ControlAs<QTreeWidget>(CSelectProductSizeGrade::kList);
    // Two sizes at one location are what brings up the selection screen. Column 1 of a row shows
    // the size and column 3 the quantity.
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(0)->text(1).toStdString(), "42");
    EXPECT_EQ(list->topLevelItem(0)->text(3).toStdString(), "10");
    EXPECT_EQ(list->topLevelItem(1)->text(1).toStdString(), "44");
    // Down and back up: the first row is chosen again.
    session.PressKey(Qt::Key_Down);
    // The document has to follow the highlighted row, because the next screens work on the item
    // chosen there.
    EXPECT_EQ(session.doc().selectedItemIndex, 1);
    session.PressKey(Qt::Key_Up);
    EXPECT_EQ(LabelText(session, CSelectProductSizeGrade::kProductCode), "BTS200");
    EXPECT_EQ(LabelText(session, CSelectProductSizeGrade::kRelatedTo), "General stock");
    session.SaveScreenshot("move_select_product");

    session.Press(CSelectProductSizeGrade::kStartButton);
    ASSERT_TRUE(session.WaitForScreen(ScreenNumber::ConfirmCountedQuantity));
    session.Scan("4");
    session.SaveScreenshot("move_confirm_quantity");
    session.PressKey(Qt::Key_Return);
    ASSERT_TRUE(session.WaitForScreen(ScreenNumber::ScanUniqueItems));
    // The scan screen comes up even for a move of loose pieces only; nothing is scanned and the
    // count stays at 0.
    EXPECT_EQ(ScannedCount(session), 0);
    FinishScanning(session);
    // The last screen before the move shows both parts of it, so the quantity typed two screens
    // earlier must have survived.
    EXPECT_EQ(LabelText(session, CSelectNewLocationForm::kNonUniqueQuantity), "4");
    EXPECT_EQ(LabelText(session, CSelectNewLocationForm::kUniqueQuantity), "0");
    session.Scan("A-03-01");
    session.SaveScreenshot("move_select_new_location");
    session.Press(CSelectNewLocationForm::kOkButton);
    ASSERT_TRUE(session.WaitForScreen(ScreenNumber::ScanLocation));
    EXPECT_EQ(LabelText(session, CFormView::kStatusStrip), "The stock has been moved.");

    EXPECT_EQ(StockOf(session, "A-01-02", "BTS200", "42"), (LineStock{6, 0}));
    EXPECT_EQ(StockOf(session, "A-03-01", "BTS200", "42"), (LineStock{4, 0}));
    // Compared with the value read at the start, so an update that hit the wrong size would show.
    EXPECT_EQ(StockOf(session, "A-01-02", "BTS200", "44"), other);
    EXPECT_EQ(session.PlantStock(), plant);
    ExpectNoErrors(session);
}

TEST(MoveStockEndToEnd, TheMoveQuantityMayNotExceedTheItemsNonUniqueStock) {
    HandheldSession session;
    OpenMoveStock(session);
    StartAt(session, "A-01-01");
    ASSERT_TRUE(session.WaitForScreen(ScreenNumber::SelectProduct));
    // JKT100 L, 12 pieces and no unique items.
    ASSERT_EQ(session.doc().selectedMoveItem->SC, "L");
    ASSERT_EQ(session.doc().selectedMoveItem->QNU, 12);
    session.Press(CSelectProductSizeGrade::kStartButton);
    ASSERT_TRUE(session.WaitForScreen(ScreenNumber::ConfirmCountedQuantity));

    struct Case {
        int quantity;
        bool accepted;
    };
    // The limit itself is allowed: 13 is more than the 12 in stock and is refused, while 12
    // passes. Each case ends on the quantity screen again, where the next one starts.
    const Case cases[] = {{13, false}, {12, true}, {5, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quantity);
        ASSERT_EQ(session.CurrentScreen(), ToIndex(ScreenNumber::ConfirmCountedQuantity));
        // Cancel empties the field, as after a refused quantity.
        session.Press(CConfirmQuantityCountedView::kCancelButton);
        // The box has to be expected before the quantity goes in, because it appears during that
        // entry.
        if (!c.accepted) {
            session.dialogs().ExpectMessageBox();
        }
        EnterQuantity(session, c.quantity);
        if (!c.accepted) {
            // The host keeps the dialogs of the whole session, so the latest one belongs to this
            // case.
            EXPECT_EQ(session.dialogs().calls().back().text,
                      "The quantity to move is larger than the system quantity.");
            EXPECT_EQ(session.CurrentScreen(), ToIndex(ScreenNumber::ConfirmCountedQuantity));
            continue;
        }
        ASSERT_TRUE(session.WaitForScreen(ScreenNumber::ScanUniqueItems));
        EXPECT_EQ(session.doc().enteredQuantity, c.quantity);
        // Back with a quantity asks before it is dropped, and returns to the
        // quantity.
        session.dialogs().AnswerQuestion(true);
        session.Press(CScanUniqueItemsForm::kBackButton);
        ASSERT_TRUE(session.WaitForScreen(ScreenNumber::ConfirmCountedQuantity));
        // -1 means that no quantity is held. It differs from 0, which would be a number someone
        // entered.
        EXPECT_EQ(session.doc().enteredQuantity, -1);
    }
    // No case got as far as a target location, so nothing was saved and all 12 pieces are still
    // there.
    EXPECT_EQ(StockOf(session, "A-01-01", "JKT100", "L"), (LineStock{12, 0}));
}

// A location with a single item needs no selection, and an item without loose pieces needs no
// quantity, so both screens are skipped.
TEST(MoveStockEndToEnd, TwoUniqueItemsOfALocationsOnlyItemMoveWithoutTheProductSelection) {
    HandheldSession session;
    const std::int64_t plant = session.PlantStock();
    const std::int64_t items = PlantItems(session);
    ASSERT_EQ(StockOf(session, "A-01-05", "JKT100", "XL"), (LineStock{0, 2}));

    OpenMoveStock(session);
    StartAt(session, "A-01-05");
    // One item with unique stock only: straight to the scan of its items.
    ASSERT_TRUE(session.WaitForScreen(ScreenNumber::ScanUniqueItems));
    // The quantity screen never appeared, so no quantity is held; the new location screen then
    // shows this as 0.
    EXPECT_EQ(session.doc().enteredQuantity, -1);
    ScanItems(session, {100051, 100052});
    session.SaveScreenshot("move_scan_unique_items");
    FinishScanning(session);
    EXPECT_EQ(LabelText(session, CSelectNewLocationForm::kNonUniqueQuantity), "0");
    EXPECT_EQ(LabelText(session, CSelectNewLocationForm::kUniqueQuantity), "2");
    MoveTo(session, "A-03-02", ScreenNumber::ScanLocation);

    // The two items went from (0, 2) at the source to (0, 2) at the target.
    EXPECT_EQ(StockOf(session, "A-01-05", "JKT100", "XL"), (LineStock{0, 0}));
    EXPECT_EQ(StockOf(session, "A-03-02", "JKT100", "XL"), (LineStock{0, 2}));
    for (const std::int64_t code : {100051, 100052}) {
        // The counts alone would also fit if other items had moved, so each code is traced to its
        // location.
        EXPECT_EQ(ItemLocationId(session, code), LocationId(session, "A-03-02")) << code;
    }
    EXPECT_EQ(session.PlantStock(), plant);
    EXPECT_EQ(PlantItems(session), items);
    ExpectNoErrors(session);
}

// The source starts with 2 pieces and 2 unique items. One piece and both items move, which leaves
// (1, 0) there and gives (1, 2) at the target.
TEST(MoveStockEndToEnd, AQuantityAndUniqueItemsMoveTogetherAndBackKeepsTheAcceptedItems) {
    HandheldSession session;
    const std::int64_t plant = session.PlantStock();
    const std::int64_t items = PlantItems(session);
    ASSERT_EQ(StockOf(session, "A-02-01", "PMP500", "STD"), (LineStock{2, 2}));

    OpenMoveStock(session);
    StartAt(session, "A-02-01");
    // One item with pieces: straight to the quantity.
    ASSERT_TRUE(session.WaitForScreen(ScreenNumber::ConfirmCountedQuantity));
    EnterQuantity(session, 1);
    ASSERT_TRUE(session.WaitForScreen(ScreenNumber::ScanUniqueItems));
    ScanItems(session, {100011});
    FinishScanning(session);
    EXPECT_EQ(LabelText(session, CSelectNewLocationForm::kNonUniqueQuantity), "1");
    EXPECT_EQ(LabelText(session, CSelectNewLocationForm::kUniqueQuantity), "1");

    session.Press(CSelectNewLocationForm::kBackButton);
    ASSERT_TRUE(session.WaitForScreen(ScreenNumber::ScanUniqueItems));
    // Item 100011 is still accepted after Back, so it is not scanned again and the next scan
    // brings the count to 2.
    EXPECT_EQ(ScannedCount(session), 1);
    ScanItems(session, {100012});
    FinishScanning(session);
    // The quantity also outlives the step back; it is still 1 without having been entered a second
    // time.
    EXPECT_EQ(LabelText(session, CSelectNewLocationForm::kNonUniqueQuantity), "1");
    EXPECT_EQ(LabelText(session, CSelectNewLocationForm::kUniqueQuantity), "2");
    MoveTo(session, "A-03-03", ScreenNumber::ScanLocation);

    EXPECT_EQ(StockOf(session, "A-02-01", "PMP500", "STD"), (LineStock{1, 0}));
    EXPECT_EQ(StockOf(session, "A-03-03", "PMP500", "STD"), (LineStock{1, 2}));
    for (const std::int64_t code : {100011, 100012}) {
        EXPECT_EQ(ItemLocationId(session, code), LocationId(session, "A-03-03")) << code;
    }
    EXPECT_EQ(session.PlantStock(), plant);
    EXPECT_EQ(PlantItems(session), items);
    ExpectNoErrors(session);
}

TEST(MoveStockEndToEnd, ALocationWithoutStockStaysOnTheScanLocationScreenAndSaysWhy) {
    HandheldSession session;
    // The test needs an empty location, so that is checked first.
    ASSERT_EQ(session.StockAt("A-03-04"), 0);
    OpenMoveStock(session);
    session.dialogs().ExpectMessageBox();
    StartAt(session, "A-03-04");
    // No new screen will come that could be waited for, so the session settles before the check
    // that the screen stayed the same.
    session.Settle();
    EXPECT_EQ(session.CurrentScreen(), ToIndex(ScreenNumber::ScanLocation));
    EXPECT_EQ(session.dialogs().Texts(),
              std::vector<std::string>{"Nothing can be moved from this location."});
}

TEST(MoveStockEndToEnd, AMoveStartedFromAPickLineReturnsToThatLine) {
    HandheldSession session;
    const std::int64_t plant = session.PlantStock();
    session.Press(CHarvoFormView::kStartButton);
    ASSERT_TRUE(session.WaitForScreen(ScreenNumber::StockArea));
    session.Press(CStockAreaView::kStartPickingButton);
    ASSERT_TRUE(session.WaitForScreen(ScreenNumber::PickList));
    session.Press(CPickListForm::kStartButton);
    ASSERT_TRUE(session.WaitForScreen(ScreenNumber::ConfirmPicking));
    // The first line of list 5001: 4 pieces of JKT100 M at A-01-01.
    ASSERT_EQ(LabelText(session, ConfirmPickingView::kLocation), "A-01-01");
    session.Scan("A-01-01");
    // The move button is checked after the scan of the line's own location, which comes first in
    // this flow.
    ASSERT_TRUE(session.Control(ConfirmPickingView::kMoveButton)->isEnabled());
    session.Press(ConfirmPickingView::kMoveButton);

    ASSERT_TRUE(session.WaitForScreen(ScreenNumber::SelectProduct));
    // The selection starts at size L although the pick line asks for M, so the move takes stock
    // that the line does not need.
    ASSERT_EQ(session.doc().selectedMoveItem->SC, "L");
    session.Press(CSelectProductSizeGrade::kStartButton);
    ASSERT_TRUE(session.WaitForScreen(ScreenNumber::ConfirmCountedQuantity));
    // The source is the pick line's location, though no location was scanned
    // on the scan location screen.
    EXPECT_EQ(LabelText(session, CConfirmQuantityCountedView::kLocation), "A-01-01");
    EnterQuantity(session, 3);
    ASSERT_TRUE(session.WaitForScreen(ScreenNumber::ScanUniqueItems));
    EXPECT_EQ(LabelText(session, CScanUniqueItemsForm::kLocation), "A-01-01");
    FinishScanning(session);
    // The move has to end on the confirm picking screen, with the same line open, and not on the
    // scan location screen.
    MoveTo(session, "A-03-05", ScreenNumber::ConfirmPicking);

    EXPECT_EQ(LabelText(session, ConfirmPickingView::kLocation), "A-01-01");
    // 12 - 3 pieces of size L stay at the source.
    EXPECT_EQ(StockOf(session, "A-01-01", "JKT100", "L"), (LineStock{9, 0}));
    EXPECT_EQ(StockOf(session, "A-03-05", "JKT100", "L"), (LineStock{3, 0}));
    // The pick line itself is untouched: its pieces are still there to pick.
    EXPECT_EQ(StockOf(session, "A-01-01", "JKT100", "M").pieces, 24);
    EXPECT_EQ(session.PlantStock(), plant);
    ExpectNoErrors(session);
}

// The move of a pick line's stock is a move from the line's location: what an
// earlier count elsewhere left behind (its location, its counted quantity)
// must not show as the source or stand in the quantity field.
TEST(MoveStockEndToEnd, AMoveFromAPickLineShowsTheLinesLocationAndNoQuantityOfAnEarlierCount) {
    HandheldSession session;
    session.Press(CHarvoFormView::kStartButton);
    ASSERT_TRUE(session.WaitForScreen(ScreenNumber::StockArea));
    session.Press(CStockAreaView::kStockCountButton);
    ASSERT_TRUE(session.WaitForScreen(ScreenNumber::ScanLocation));
    StartAt(session, "A-01-02");
    ASSERT_TRUE(session.WaitForScreen(ScreenNumber::ConfirmCountedQuantity));
    // This location holds two sizes, and a count asks for a quantity for each of them without a
    // selection screen: first 10, then 3. The 3 is the last quantity left behind.
    EnterQuantity(session, 10);
    EnterQuantity(session, 3);
    ASSERT_TRUE(session.WaitForScreen(ScreenNumber::ScanLocation));
    session.Press(CStockroomLocationView::kBackButton);
    ASSERT_TRUE(session.WaitForScreen(ScreenNumber::StockArea));

    session.Press(CStockAreaView::kStartPickingButton);
    ASSERT_TRUE(session.WaitForScreen(ScreenNumber::PickList));
    session.Press(CPickListForm::kStartButton);
    ASSERT_TRUE(session.WaitForScreen(ScreenNumber::ConfirmPicking));
    ASSERT_EQ(LabelText(session, ConfirmPickingView::kLocation), "A-01-01");
    session.Scan("A-01-01");
    session.Press(ConfirmPickingView::kMoveButton);
    ASSERT_TRUE(session.WaitForScreen(ScreenNumber::SelectProduct));
    session.Press(CSelectProductSizeGrade::kStartButton);
    ASSERT_TRUE(session.WaitForScreen(ScreenNumber::ConfirmCountedQuantity));

    // The count was at A-01-02, so a leftover source would show that code here.
    EXPECT_EQ(LabelText(session, CConfirmQuantityCountedView::kLocation), "A-01-01");
    auto* quantity = session.ControlAs<QLineEdit>(CConfirmQuantityCountedView::kQuantityField);
    EXPECT_EQ(quantity->text(), "");
    // Typed on top of whatever the field holds: a leftover digit would stand beside the 12 and
    // fail the comparison.
    session.Type("12");
    EXPECT_EQ(quantity->text(), "12");
    ExpectNoErrors(session);
}

} // namespace
} // namespace harvo
