#include <map>
#include <string>
#include <vector>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

#include "e2e/support/handheld_session.h"
#include "screens/confirm_picking_view.h"
#include "screens/form_view.h"
#include "screens/harvo_form_view.h"
#include "screens/pick_list_form.h"
#include "screens/stock_area_view.h"
#include "shell/document/navigation_command.h"
#include "storage/translation_table.h"

namespace harvo {
namespace {

struct DemoLine {
    std::string location;
    int quantity;
    bool instructions;
};

struct DemoList {
    std::string name; // screenshot prefix
    std::string stockroom;
    std::string area; // empty: the stockroom has no areas
    std::string number;
    std::vector<DemoLine> lines;
    // Whether the operator's keys arrive as one burst per line, as from a fast
    // scanner, or code by code.
    bool burst;
};

// Picks with the stockroom chosen by its code and, where it has areas, the area.
void SelectStockroomAndArea(test::HandheldSession& session, const DemoList& list) {
    const Settings& settings = *session.doc().settings;
    int index = -1;
    for (std::size_t i = 0; i < settings.Stockrooms.size(); ++i) {
        if (settings.Stockrooms[i].SRC == list.stockroom) {
            index = static_cast<int>(i);
        }
    }
    ASSERT_NE(index, -1) << list.stockroom;
    auto* stockrooms = session.ControlAs<QComboBox>(CStockAreaView::kStockroomList);
    stockrooms->setCurrentIndex(index);
    auto* areas = session.ControlAs<QComboBox>(CStockAreaView::kAreaList);
    if (list.area.empty()) {
        EXPECT_FALSE(areas->isEnabled());
        return;
    }
    ASSERT_TRUE(areas->isEnabled());
    const int area = areas->findText(QString::fromStdString(list.area));
    ASSERT_NE(area, -1) << list.area;
    areas->setCurrentIndex(area);
}

// The settings answer names each device's default stockroom and area; the
// stock area screen opens on them.
TEST(PickingEndToEnd, TheDevicesDefaultStockroomAndAreaArePreselected) {
    struct Case {
        const char* device;
        const char* stockroom;
        const char* area; // empty: the stockroom has no areas
    };
    for (const Case& c :
         {Case{"HH01", "MAIN", "A"}, Case{"HH02", "MAIN", "B"}, Case{"HH03", "SPARE", ""}}) {
        SCOPED_TRACE(c.device);
        test::HandheldSession::Options options;
        options.deviceCode = c.device;
        test::HandheldSession session(options);
        session.Press(CHarvoFormView::kStartButton);
        ASSERT_TRUE(session.WaitForScreen(ScreenNumber::StockArea));
        const int shown =
            session.ControlAs<QComboBox>(CStockAreaView::kStockroomList)->currentIndex();
        ASSERT_GE(shown, 0);
        EXPECT_EQ(session.doc().settings->Stockrooms[static_cast<std::size_t>(shown)].SRC,
                  c.stockroom);
        auto* areas = session.ControlAs<QComboBox>(CStockAreaView::kAreaList);
        if (*c.area != '\0') {
            EXPECT_EQ(areas->currentText(), QString::fromUtf8(c.area));
        } else {
            EXPECT_FALSE(areas->isEnabled());
        }
    }
}

TEST(PickingEndToEnd, AWholeDemoPickListIsPickedAndTheStockFallsByWhatWasPicked) {
    const DemoList lists[] = {
        {"main_b",
         "MAIN",
         "B",
         "5003",
         {{"B-01-01", 5, true}, {"B-01-03", 6, false}, {"B-01-04", 10, false}},
         false},
        {"spare", "SPARE", "", "5004", {{"S-01-02", 20, false}, {"S-01-03", 2, false}}, true},
    };
    for (const DemoList& list : lists) {
        SCOPED_TRACE(list.number);
        test::HandheldSession session;
        std::map<std::string, std::int64_t> stockBefore;
        for (const DemoLine& line : list.lines) {
            stockBefore[line.location] = session.StockAt(line.location);
        }
        const std::int64_t plantBefore = session.PlantStock();

        session.Press(CHarvoFormView::kStartButton);
        ASSERT_TRUE(session.WaitForScreen(ScreenNumber::StockArea));
        SelectStockroomAndArea(session, list);
        session.SaveScreenshot("stock_area_" + list.name);

        session.Press(CStockAreaView::kStartPickingButton);
        ASSERT_TRUE(session.WaitForScreen(ScreenNumber::PickList));
        EXPECT_EQ(session.ControlAs<QLabel>(CPickListForm::kListNumber)->text().toStdString(),
                  list.number);
        EXPECT_EQ(session.ControlAs<QLabel>(CPickListForm::kLocationsToDo)->text().toInt(),
                  static_cast<int>(list.lines.size()));
        session.SaveScreenshot("pick_list_" + list.name);

        if (list.lines.front().instructions) {
            session.dialogs().ExpectInstructions();
        }
        session.Press(CPickListForm::kStartButton);
        ASSERT_TRUE(session.WaitForScreen(ScreenNumber::ConfirmPicking));

        for (std::size_t i = 0; i < list.lines.size(); ++i) {
            const DemoLine& line = list.lines[i];
            SCOPED_TRACE(line.location);
            ASSERT_EQ(session.CurrentScreen(), ToIndex(ScreenNumber::ConfirmPicking));
            ASSERT_EQ(
                session.ControlAs<QLabel>(ConfirmPickingView::kLocation)->text().toStdString(),
                line.location);
            ASSERT_EQ(
                session.ControlAs<QLabel>(ConfirmPickingView::kQuantityToPick)->text().toInt(),
                line.quantity);
            ASSERT_EQ(session.FocusedControlId(), ConfirmPickingView::kScanField);
            if (i + 1 < list.lines.size() && list.lines[i + 1].instructions) {
                session.dialogs().ExpectInstructions();
            }
            const std::string quantity = std::to_string(line.quantity);
            if (list.burst) {
                std::string keys = line.location;
                keys.append("\r").append(quantity).append("\r\r");
                session.Type(keys);
            } else {
                session.Scan(line.location);
                EXPECT_EQ(session.FocusedControlId(), ConfirmPickingView::kQuantityField);
                session.Scan(quantity);
                if (i == 0) {
                    session.SaveScreenshot("confirm_picking_" + list.name);
                }
                session.PressKey(Qt::Key_Return);
            }
            if (i == 0 && !list.burst) {
                // Back to the overview after the first line: it shows the
                // server's counts again, and Start goes on with the next line.
                session.PressKey(Qt::Key_Left);
                ASSERT_TRUE(session.WaitForScreen(ScreenNumber::PickList));
                const int lines = static_cast<int>(list.lines.size());
                EXPECT_EQ(session.ControlAs<QLabel>(CPickListForm::kLocationsToDo)->text().toInt(),
                          lines - 1);
                EXPECT_EQ(session.ControlAs<QLabel>(CPickListForm::kLocationsDone)->text().toInt(),
                          1);
                session.PressKey(Qt::Key_Return);
                ASSERT_TRUE(session.WaitForScreen(ScreenNumber::ConfirmPicking));
            }
        }

        ASSERT_TRUE(session.WaitForScreen(ScreenNumber::StockArea));
        ASSERT_FALSE(session.dialogs().cues().empty());
        EXPECT_EQ(session.dialogs().cues().back(), Cue::Done);
        // Besides the cue, the bottom bar says the list is done.
        EXPECT_EQ(session.ControlAs<QLabel>(CFormView::kStatusStrip)->text(),
                  QStringLiteral("The pick list is finished."));
        // The stockroom and area chosen before are shown again.
        const int shown =
            session.ControlAs<QComboBox>(CStockAreaView::kStockroomList)->currentIndex();
        ASSERT_GE(shown, 0);
        EXPECT_EQ(session.doc().settings->Stockrooms[static_cast<std::size_t>(shown)].SRC,
                  list.stockroom);
        if (!list.area.empty()) {
            EXPECT_EQ(session.ControlAs<QComboBox>(CStockAreaView::kAreaList)->currentText(),
                      QString::fromStdString(list.area));
        }
        std::int64_t picked = 0;
        for (const DemoLine& line : list.lines) {
            EXPECT_EQ(session.StockAt(line.location), stockBefore[line.location] - line.quantity)
                << line.location;
            picked += line.quantity;
        }
        EXPECT_EQ(session.PlantStock(), plantBefore - picked);
        EXPECT_EQ(
            session.QueryInteger("SELECT status FROM pick_lists WHERE number = ?1", {list.number}),
            30);
        // Only the instruction dialogs came up: no error on the way.
        for (const auto& call : session.dialogs().calls()) {
            EXPECT_EQ(call.kind, test::ScriptedDialogHost::Kind::Instructions) << call.text;
        }

        // The list is done: the server has none left there, says so, and the
        // operator stays to choose elsewhere.
        session.dialogs().ExpectMessageBox();
        session.Press(CStockAreaView::kStartPickingButton);
        EXPECT_EQ(session.CurrentScreen(), ToIndex(ScreenNumber::StockArea));
        EXPECT_EQ(session.dialogs().calls().back().text,
                  Translate(session.doc().language, "HRVO010"));
    }
}

// Opening the Action menu moves the focus to the menu and back; that must not
// empty the quantity the operator entered, and Save there sends exactly it.
TEST(PickingEndToEnd, SaveThroughTheActionMenuConfirmsTheQuantityTheOperatorEntered) {
    test::HandheldSession session;
    session.Press(CHarvoFormView::kStartButton);
    ASSERT_TRUE(session.WaitForScreen(ScreenNumber::StockArea));
    SelectStockroomAndArea(session, {"main_b", "MAIN", "B", "5003", {}, false});
    session.Press(CStockAreaView::kStartPickingButton);
    ASSERT_TRUE(session.WaitForScreen(ScreenNumber::PickList));
    session.dialogs().ExpectInstructions();
    session.Press(CPickListForm::kStartButton);
    ASSERT_TRUE(session.WaitForScreen(ScreenNumber::ConfirmPicking));
    const std::int64_t before = session.StockAt("B-01-01");

    session.Scan("B-01-01");
    session.Type("3");
    // Not yet checked by Enter: the menu offers no save, and looking at it
    // changes nothing.
    EXPECT_FALSE(session.ChooseAction(NavigationCommand::kConfirmPickingSave));
    EXPECT_EQ(session.ControlAs<QLineEdit>(ConfirmPickingView::kQuantityField)->text(), "3");
    // 3 is less than the line asks for: the check asks once whether the short
    // pick is meant.
    session.dialogs().AnswerQuestion(true);
    session.PressKey(Qt::Key_Return);
    ASSERT_TRUE(session.ChooseAction(NavigationCommand::kConfirmPickingSave));

    EXPECT_EQ(session.QueryInteger("SELECT quantity_picked FROM pick_lines pl JOIN locations l ON "
                                   "l.id = pl.location_id WHERE l.scan_code = 'B-01-01' AND "
                                   "pl.done = 1"),
              3);
    EXPECT_EQ(session.StockAt("B-01-01"), before - 3);
    ASSERT_EQ(session.CurrentScreen(), ToIndex(ScreenNumber::ConfirmPicking));
    EXPECT_EQ(session.ControlAs<QLabel>(ConfirmPickingView::kLocation)->text(), "B-01-03");
    // The next line takes a scan at once.
    EXPECT_EQ(session.FocusedControlId(), ConfirmPickingView::kScanField);
}

} // namespace
} // namespace harvo
