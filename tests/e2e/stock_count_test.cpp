#include <cstdint>
#include <string>
#include <vector>

#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

#include "e2e/support/handheld_session.h"
#include "screens/confirm_picking_view.h"
#include "screens/confirm_quantity_counted_view.h"
#include "screens/harvo_form_view.h"
#include "screens/pick_list_form.h"
#include "screens/product_block.h"
#include "screens/scan_unique_items_form.h"
#include "screens/stock_area_view.h"
#include "screens/stockroom_location_view.h"

namespace harvo {
namespace {

using test::HandheldSession;

std::string LabelText(HandheldSession& session, int id) {
    const auto* label = session.ControlAs<QLabel>(id);
    return label != nullptr ? label->text().toStdString() : std::string("<no label>");
}

// The pieces of one product and size at a location, and its unique items there.
struct LineStock {
    std::int64_t pieces = 0;
    std::int64_t items = 0;
    friend bool operator==(const LineStock&, const LineStock&) = default;
};

constexpr const char* kLineJoins = "FROM stock_lines s JOIN locations l ON l.id = s.location_id "
                                   "JOIN products p ON p.id = s.product_id "
                                   "JOIN sizes z ON z.id = s.size_id ";
constexpr const char* kLineWhere = "l.scan_code = ?1 AND p.code = ?2 AND z.code = ?3";

LineStock StockOf(HandheldSession& session, const std::string& location, const std::string& product,
                  const std::string& size) {
    const std::vector<std::string> where{location, product, size};
    return {session.QueryInteger(std::string("SELECT COALESCE(SUM(s.quantity), 0) ") + kLineJoins +
                                     "WHERE " + kLineWhere,
                                 where),
            session.QueryInteger(std::string("SELECT count(*) FROM unique_items u JOIN ") +
                                     "stock_lines s ON s.id = u.stock_line_id " +
                                     (kLineJoins + std::string_view("FROM stock_lines s ").size()) +
                                     "WHERE u.present = 1 AND " + kLineWhere,
                                 where)};
}

bool ItemPresent(HandheldSession& session, std::int64_t code) {
    return session.QueryInteger("SELECT present FROM unique_items WHERE code = ?1",
                                {std::to_string(code)}) == 1;
}

// From the start screen to the scan location screen of a count, in the
// device's default stockroom and area (MAIN, area A).
void OpenStockCount(HandheldSession& session) {
    session.Press(CHarvoFormView::kStartButton);
    ASSERT_TRUE(session.WaitForScreen(ScreenNumber::StockArea));
    session.Press(CStockAreaView::kStockCountButton);
    ASSERT_TRUE(session.WaitForScreen(ScreenNumber::ScanLocation));
}

// Scans the location and starts its count with Enter on the start button,
// which the accepted scan gave the focus.
void StartCountAt(HandheldSession& session, const std::string& location,
                  const std::string& screenshot = {}) {
    session.Scan(location);
    ASSERT_EQ(session.FocusedControlId(), CStockroomLocationView::kStartButton)
        << location << " was refused";
    if (!screenshot.empty()) {
        session.SaveScreenshot(screenshot);
    }
    session.PressKey(Qt::Key_Return);
    ASSERT_TRUE(session.WaitForScreen(ScreenNumber::ConfirmCountedQuantity));
}

// Confirms the counted quantity of the line shown with the two Enters that
// check it and save it.
void Count(HandheldSession& session, const std::string& product, const std::string& size,
           int expected, int counted) {
    ASSERT_EQ(session.CurrentScreen(), ToIndex(ScreenNumber::ConfirmCountedQuantity));
    ASSERT_EQ(LabelText(session, ProductBlock::kProductCode), product);
    ASSERT_EQ(LabelText(session, ProductBlock::kSize).substr(0, size.size() + 1), size + " ");
    ASSERT_EQ(LabelText(session, CConfirmQuantityCountedView::kSystemQuantity),
              std::to_string(expected));
    session.Scan(std::to_string(counted));
    session.PressKey(Qt::Key_Return);
}

TEST(StockCountEndToEnd, ALocationCountedLineByLineWithoutDifferenceEndsOnTheScanLocationScreen) {
    HandheldSession session;
    OpenStockCount(session);
    const std::int64_t before = session.StockAt("A-01-02");
    StartCountAt(session, "A-01-02", "count_scan_location");
    session.SaveScreenshot("count_confirm_counted");
    Count(session, "BTS200", "42", 10, 10);
    Count(session, "BTS200", "44", 3, 3);
    // The server's "no more lines" after the last one is not shown: the
    // scripted host would fail the test on any modal.
    ASSERT_TRUE(session.WaitForScreen(ScreenNumber::ScanLocation));
    EXPECT_TRUE(session.doc().hrvo028Seen);
    EXPECT_TRUE(session.dialogs().calls().empty());
    EXPECT_EQ(LabelText(session, CFormView::kStatusStrip),
              "The count of this location is finished.");
    EXPECT_EQ(session.StockAt("A-01-02"), before);
    EXPECT_EQ(session.QueryInteger("SELECT count(*) FROM stock_lines s JOIN locations l ON l.id = "
                                   "s.location_id WHERE l.scan_code = 'A-01-02' AND "
                                   "s.last_counted = s.quantity"),
              2);
}

// Opening the Action menu moves the focus to the menu and back; the counted
// quantity must survive it, and Save there sends exactly that quantity.
TEST(StockCountEndToEnd, SaveThroughTheActionMenuSendsTheCountedQuantity) {
    HandheldSession session;
    OpenStockCount(session);
    const std::int64_t before = session.StockAt("A-01-02");
    StartCountAt(session, "A-01-02");
    ASSERT_EQ(LabelText(session, CConfirmQuantityCountedView::kSystemQuantity), "10");
    session.Scan("10");
    ASSERT_TRUE(session.ChooseAction(CConfirmQuantityCountedView::kSaveButton));
    // An equal count: the next line of the location, and no stock changed.
    ASSERT_EQ(session.CurrentScreen(), ToIndex(ScreenNumber::ConfirmCountedQuantity));
    EXPECT_EQ(LabelText(session, CConfirmQuantityCountedView::kSystemQuantity), "3");
    EXPECT_EQ(session.StockAt("A-01-02"), before);
    EXPECT_EQ(session.QueryInteger("SELECT s.last_counted " + std::string(kLineJoins) + "WHERE " +
                                       kLineWhere,
                                   {"A-01-02", "BTS200", "42"}),
              10);
    EXPECT_TRUE(session.dialogs().calls().empty());
}

TEST(StockCountEndToEnd, ADifferenceInPiecesIsCorrectedWithoutUniqueItems) {
    HandheldSession session;
    OpenStockCount(session);
    StartCountAt(session, "A-01-06");
    Count(session, "VST300", "L", 9, 8);
    ASSERT_TRUE(session.WaitForScreen(ScreenNumber::ScanUniqueItems));
    EXPECT_EQ(LabelText(session, CScanUniqueItemsForm::kDifference), "-1");
    session.dialogs().AnswerQuestion(true);
    session.Press(CScanUniqueItemsForm::kOkButton);
    ASSERT_TRUE(session.WaitForScreen(ScreenNumber::ScanLocation));
    EXPECT_EQ(LabelText(session, CFormView::kStatusStrip),
              "The count of this location is finished.");
    EXPECT_EQ((StockOf(session, "A-01-06", "VST300", "L")), (LineStock{8, 0}));
}

TEST(StockCountEndToEnd, ADifferenceInUniqueItemsEndsWithTheStockCountedAndScanned) {
    HandheldSession session;
    OpenStockCount(session);
    ASSERT_EQ((StockOf(session, "A-01-01", "JKT100", "M")), (LineStock{24, 3}));
    StartCountAt(session, "A-01-01");
    Count(session, "JKT100", "L", 12, 12);
    // 24 pieces and three items present are expected; 26 were counted.
    Count(session, "JKT100", "M", 27, 26);
    ASSERT_TRUE(session.WaitForScreen(ScreenNumber::ScanUniqueItems));
    EXPECT_EQ(LabelText(session, CScanUniqueItemsForm::kDifference), "-1");

    session.Scan("100001");
    session.Scan("100002");
    // An item of another product: its message, then the question to take it
    // off the count, answered No.
    session.dialogs().ExpectMessageBox();
    session.dialogs().AnswerQuestion(false);
    session.Scan("100011");
    EXPECT_EQ(LabelText(session, CScanUniqueItemsForm::kDifference), "-1");
    // A code the service does not know, answered Yes.
    session.dialogs().ExpectMessageBox();
    session.dialogs().AnswerQuestion(true);
    session.Scan("999999");
    const auto boxes = session.dialogs().CallsOf(test::ScriptedDialogHost::Kind::MessageBox);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "This item belongs to another product, size or grade.");
    EXPECT_EQ(boxes[1].text, "Unknown unique item.");
    EXPECT_EQ(LabelText(session, CScanUniqueItemsForm::kDifference), "-2");
    EXPECT_EQ(session.doc().enteredQuantity, 25);
    ASSERT_EQ(session.doc().acceptedUniqueItems->UniqueItemLines.size(), 2u);
    session.SaveScreenshot("count_scan_unique_items");

    session.dialogs().AnswerQuestion(true);
    session.Press(CScanUniqueItemsForm::kOkButton);
    ASSERT_TRUE(session.WaitForScreen(ScreenNumber::ScanLocation));
    // 25 counted: the two items scanned and 23 pieces; the item not scanned
    // is no longer there.
    EXPECT_EQ((StockOf(session, "A-01-01", "JKT100", "M")), (LineStock{23, 2}));
    EXPECT_TRUE(ItemPresent(session, 100001));
    EXPECT_TRUE(ItemPresent(session, 100002));
    EXPECT_FALSE(ItemPresent(session, 100003));
    EXPECT_EQ((StockOf(session, "A-01-01", "JKT100", "L")), (LineStock{12, 0}));
    EXPECT_EQ(session.dialogs().calls().size(), 5u);
}

// A unique item that cannot be checked because the server is out of reach is
// not a refused item: the operator sees the network message, and neither the
// count nor the items change. Enter must never lower the count for it.
TEST(StockCountEndToEnd, ANetworkFailureWhileAnItemIsCheckedChangesNothing) {
    HandheldSession session;
    OpenStockCount(session);
    StartCountAt(session, "A-01-01");
    Count(session, "JKT100", "L", 12, 12);
    Count(session, "JKT100", "M", 27, 26);
    ASSERT_TRUE(session.WaitForScreen(ScreenNumber::ScanUniqueItems));
    session.Scan("100001");
    ASSERT_EQ(session.doc().acceptedUniqueItems->UniqueItemLines.size(), 1u);

    session.StopServer();
    session.dialogs().ExpectMessageBox();
    session.Scan("100002");
    const auto& box = session.dialogs().calls().back();
    EXPECT_EQ(box.kind, test::ScriptedDialogHost::Kind::MessageBox);
    EXPECT_EQ(box.icon, MessageIcon::Error);
    EXPECT_TRUE(session.dialogs().CallsOf(test::ScriptedDialogHost::Kind::Question).empty());
    EXPECT_EQ(session.doc().enteredQuantity, 26);
    EXPECT_EQ(LabelText(session, CScanUniqueItemsForm::kDifference), "-1");
    EXPECT_EQ(session.doc().acceptedUniqueItems->UniqueItemLines.size(), 1u);
    EXPECT_EQ(session.ControlAs<QLineEdit>(CScanUniqueItemsForm::kIdField)->text(), "100002");
    EXPECT_EQ(session.CurrentScreen(), ToIndex(ScreenNumber::ScanUniqueItems));
}

TEST(StockCountEndToEnd, ACountStartedFromAPickLineComesBackToItAndACountedLineAsksNoMore) {
    HandheldSession session;
    session.Press(CHarvoFormView::kStartButton);
    ASSERT_TRUE(session.WaitForScreen(ScreenNumber::StockArea));
    session.Press(CStockAreaView::kStartPickingButton);
    ASSERT_TRUE(session.WaitForScreen(ScreenNumber::PickList));
    session.Press(CPickListForm::kStartButton);
    ASSERT_TRUE(session.WaitForScreen(ScreenNumber::ConfirmPicking));

    // The count button of the first line, after its location was scanned.
    ASSERT_EQ(LabelText(session, ConfirmPickingView::kLocation), "A-01-01");
    session.Scan("A-01-01");
    session.Press(ConfirmPickingView::kCountButton);
    ASSERT_TRUE(session.WaitForScreen(ScreenNumber::ConfirmCountedQuantity));
    EXPECT_TRUE(session.doc().countFromPicking);
    Count(session, "JKT100", "L", 12, 12);
    Count(session, "JKT100", "M", 27, 27);
    ASSERT_TRUE(session.WaitForScreen(ScreenNumber::ConfirmPicking));
    EXPECT_EQ(LabelText(session, ConfirmPickingView::kLocation), "A-01-01");
    session.Scan("A-01-01");
    session.Scan("4");
    session.PressKey(Qt::Key_Return);

    // The second line must be counted first: its message, then the count.
    ASSERT_EQ(LabelText(session, ConfirmPickingView::kLocation), "A-01-02");
    session.dialogs().ExpectMessageBox();
    session.Scan("A-01-02");
    ASSERT_TRUE(session.WaitForScreen(ScreenNumber::ConfirmCountedQuantity));
    Count(session, "BTS200", "42", 10, 10);
    Count(session, "BTS200", "44", 3, 3);
    ASSERT_TRUE(session.WaitForScreen(ScreenNumber::ConfirmPicking));
    ASSERT_EQ(LabelText(session, ConfirmPickingView::kLocation), "A-01-02");
    // Counted now: the scan goes straight to the quantity.
    session.Scan("A-01-02");
    EXPECT_EQ(session.FocusedControlId(), ConfirmPickingView::kQuantityField);
    EXPECT_EQ(session.dialogs().calls().size(), 1u);
}

} // namespace
} // namespace harvo
