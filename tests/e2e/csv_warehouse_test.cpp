// A site's own warehouse, made from nothing but CSV files loaded with
// `harvo-server import all`, is picked, counted and moved through the handheld.
#include <spawn.h>
#include <sys/wait.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include <QLabel>

#include <gtest/gtest.h>

#include "child_server.h"
#include "e2e/support/handheld_session.h"
#include "screens/confirm_picking_view.h"
#include "screens/confirm_quantity_counted_view.h"
#include "screens/harvo_form_view.h"
#include "screens/pick_list_form.h"
#include "screens/scan_unique_items_form.h"
#include "screens/select_new_location_form.h"
#include "screens/stock_area_view.h"
#include "screens/stockroom_location_view.h"

// POSIX leaves the declaration of environ to the program. It is handed to posix_spawn so that the
// server inherits the environment of the test.
extern char** environ;

namespace harvo {
namespace {

namespace fs = std::filesystem;
using test::HandheldSession;

// Riverside Depot: one stockroom without areas, one handheld, two products
// with pieces, one pump with unique items and one pick list of two lines.
const std::vector<std::pair<std::string, std::string>> kFiles = {
    {"plants", "code,name,street,city,zip,state,uses_areas\r\n"
               "RIVER,Riverside Depot,1 Quay Street,Riverton,40100,KY,0\r\n"},
    {"stockrooms", "plant,code,description,has_areas\r\nRIVER,WH,WH - Warehouse,0\r\n"},
    {"devices", "plant,code,default_stockroom\r\nRIVER,PDA7,WH\r\n"},
    {"locations", "plant,scan_code,stockroom,row,place,sequence\r\n"
                  "RIVER,R1-01,WH,1,01,10\r\nRIVER,R1-02,WH,1,02,20\r\n"
                  "RIVER,R1-03,WH,1,03,30\r\nRIVER,R2-01,WH,2,01,40\r\n"},
    {"products", "code,description\r\nBOLT10,Hex bolt M10\r\nNUT10,\"Nut M10, zinc\"\r\n"
                 "PUMP9,Bilge pump\r\n"},
    {"sizes", "code,description\r\nSTD,Standard\r\n"},
    {"grades", "code,description\r\nA,First grade\r\n"},
    {"stock", "plant,location,product,size,grade,quantity\r\n"
              "RIVER,R1-01,BOLT10,STD,A,50\r\nRIVER,R1-02,NUT10,STD,A,30\r\n"
              "RIVER,R1-03,PUMP9,STD,A,1\r\n"},
    {"unique-items", "code,plant,location,product,size,grade\r\n"
                     "700001,RIVER,R1-03,PUMP9,STD,A\r\n700002,RIVER,R1-03,PUMP9,STD,A\r\n"},
    {"pick-lists", "plant,number,stockroom\r\nRIVER,9001,WH\r\n"},
    {"pick-lines", "plant,list,sequence,location,product,size,grade,quantity,instructions\r\n"
                   "RIVER,9001,10,R1-01,BOLT10,STD,A,5,\r\nRIVER,9001,20,R1-02,NUT10,STD,A,3,\r\n"},
};

// Runs the server executable with these arguments and waits for it to end. The result is its exit
// code, or -1 when it could not be started or did not exit normally, for example after a signal.
int RunServer(const std::vector<std::string>& arguments) {
    const std::string program = server::testing::ChildServer::Executable().string();
    std::vector<std::string> all{program};
    all.insert(all.end(), arguments.begin(), arguments.end());
    // These pointers refer to the strings in "all", so that vector must not change or go away
    // before the spawn. It is complete by now, and data() gives the writable characters that the
    // argument array asks for.
    std::vector<char*> argv;
    for (std::string& argument : all) {
        argv.push_back(argument.data());
    }
    // The argument array has to end with a null pointer, as for main.
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn takes the path as it is, without a search through PATH, and reports a failure by
    // its return value, where 0 means success.
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
        return -1;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Called through prepareDatabase with the path of the session's database. It writes each entry of
// kFiles as its own CSV file in a folder next to that database and imports the folder in one run.
// The function returns void because ASSERT_EQ needs that.
void LoadFromCsv(const fs::path& database) {
    const fs::path folder = database.parent_path() / "csv";
    fs::create_directories(folder);
    for (const auto& [kind, text] : kFiles) {
        // Binary mode keeps the CR LF line ends as they are written in the table. The stream is a
        // temporary, so each file is flushed and closed before the import starts.
        std::ofstream(folder / (kind + ".csv"), std::ios::binary) << text;
    }
    ASSERT_EQ(RunServer({"--db", database.string(), "import", "all", folder.string()}), 0);
}

// The plant and device codes must match the rows in kFiles, since the database gets its plant and
// its handheld from there.
HandheldSession::Options Riverside() {
    HandheldSession::Options options;
    options.plantCode = "RIVER";
    options.deviceCode = "PDA7";
    options.prepareDatabase = LoadFromCsv;
    return options;
}

// A missing control gives a readable text that fails the comparison, instead of a crash on a null
// pointer.
std::string LabelText(HandheldSession& session, int id) {
    const auto* label = session.ControlAs<QLabel>(id);
    return label != nullptr ? label->text().toStdString() : std::string("<no label>");
}

// Adds up the pieces over all sizes and grades of the product at that location, and gives 0 when
// there is no stock line. Unique items are not included.
std::int64_t Pieces(HandheldSession& session, const std::string& location,
                    const std::string& product) {
    return session.QueryInteger(
        "SELECT coalesce(sum(s.quantity), 0) FROM stock_lines s JOIN locations l ON l.id = "
        "s.location_id JOIN products p ON p.id = s.product_id WHERE l.scan_code = ?1 AND p.code "
        "= ?2",
        {location, product});
}

// One session runs through all three jobs, so later numbers build on earlier ones: the nuts at
// R1-02 go from 30 to 27 by picking and to 23 by the move.
TEST(CsvWarehouseEndToEnd, AWarehouseMadeOnlyFromCsvFilesIsPickedCountedAndMoved) {
    HandheldSession session(Riverside());
    // The database holds no other plant than the one from the files, so the whole run rests on
    // imported data.
    EXPECT_EQ(session.QueryInteger("SELECT count(*) FROM plants"), 1);

    // Picking: the stockroom has no areas, so its one list comes at once.
    session.Press(CHarvoFormView::kStartButton);
    ASSERT_TRUE(session.WaitForScreen(ScreenNumber::StockArea));
    session.Press(CStockAreaView::kStartPickingButton);
    ASSERT_TRUE(session.WaitForScreen(ScreenNumber::PickList));
    EXPECT_EQ(LabelText(session, CPickListForm::kListNumber), "9001");
    session.Press(CPickListForm::kStartButton);
    ASSERT_TRUE(session.WaitForScreen(ScreenNumber::ConfirmPicking));
    // The screen goes on to the next line by itself after the confirmation. The location check at
    // the start of each pass shows that it did, and that the lines come in the order of their
    // sequence.
    for (const auto& [location, quantity] :
         std::vector<std::pair<std::string, int>>{{"R1-01", 5}, {"R1-02", 3}}) {
        ASSERT_EQ(LabelText(session, ConfirmPickingView::kLocation), location);
        session.Scan(location);
        session.Scan(std::to_string(quantity));
        session.PressKey(Qt::Key_Return);
    }
    ASSERT_TRUE(session.WaitForScreen(ScreenNumber::StockArea));
    // 50 - 5 bolts and 30 - 3 nuts are left.
    EXPECT_EQ(Pieces(session, "R1-01", "BOLT10"), 45);
    EXPECT_EQ(Pieces(session, "R1-02", "NUT10"), 27);
    EXPECT_EQ(session.QueryInteger("SELECT status FROM pick_lists WHERE number = 9001"), 30);

    // Counting: R1-03 holds one piece and two pumps; one pump is gone.
    session.Press(CStockAreaView::kStockCountButton);
    ASSERT_TRUE(session.WaitForScreen(ScreenNumber::ScanLocation));
    session.Scan("R1-03");
    // A known location moves the focus to the start button, which is why a plain Return starts the
    // count.
    ASSERT_EQ(session.FocusedControlId(), CStockroomLocationView::kStartButton);
    session.PressKey(Qt::Key_Return);
    ASSERT_TRUE(session.WaitForScreen(ScreenNumber::ConfirmCountedQuantity));
    ASSERT_EQ(LabelText(session, CConfirmQuantityCountedView::kSystemQuantity), "3");
    // The 2 stands for the one loose piece and pump 700001. That is why the pieces still read 1 at
    // the end while only pump 700002 is marked as not present.
    session.Scan("2");
    session.PressKey(Qt::Key_Return);
    ASSERT_TRUE(session.WaitForScreen(ScreenNumber::ScanUniqueItems));
    session.Scan("700001");
    // The answer has to be scripted before the press, because the question comes up while the
    // press is handled.
    session.dialogs().AnswerQuestion(true);
    session.Press(CScanUniqueItemsForm::kOkButton);
    ASSERT_TRUE(session.WaitForScreen(ScreenNumber::ScanLocation));
    EXPECT_EQ(session.QueryInteger("SELECT present FROM unique_items WHERE code = 700002"), 0);
    EXPECT_EQ(Pieces(session, "R1-03", "PUMP9"), 1);

    // Moving: back to the stockroom screen, then 4 nuts from R1-02 to R2-01.
    session.Press(CStockroomLocationView::kBackButton);
    ASSERT_TRUE(session.WaitForScreen(ScreenNumber::StockArea));
    session.Press(CStockAreaView::kMoveStockButton);
    ASSERT_TRUE(session.WaitForScreen(ScreenNumber::ScanLocation));
    session.Scan("R1-02");
    session.Press(CStockroomLocationView::kStartButton);
    // R1-02 holds a single product, so the move goes to the quantity without a product selection.
    ASSERT_TRUE(session.WaitForScreen(ScreenNumber::ConfirmCountedQuantity));
    session.Scan("4");
    session.PressKey(Qt::Key_Return);
    ASSERT_TRUE(session.WaitForScreen(ScreenNumber::ScanUniqueItems));
    session.dialogs().AnswerQuestion(true);
    session.Press(CScanUniqueItemsForm::kOkButton);
    ASSERT_TRUE(session.WaitForScreen(ScreenNumber::SelectNewLocation));
    session.Scan("R2-01");
    // An enabled OK button shows that the target was accepted.
    ASSERT_TRUE(session.Control(CSelectNewLocationForm::kOkButton)->isEnabled());
    session.Press(CSelectNewLocationForm::kOkButton);
    ASSERT_TRUE(session.WaitForScreen(ScreenNumber::ScanLocation));
    // 27 - 4 nuts stay behind and 4 arrive.
    EXPECT_EQ(Pieces(session, "R1-02", "NUT10"), 23);
    EXPECT_EQ(Pieces(session, "R2-01", "NUT10"), 4);

    // Every step is in the ledger, under the handheld that did it.
    EXPECT_EQ(session.QueryInteger("SELECT count(*) FROM ledger l JOIN devices d ON d.id = "
                                   "l.device_id WHERE d.code = 'PDA7' AND l.operation = "
                                   "'HARVOPICKLINEANDQUANTITY'"),
              2);
    // The one move of this run is expected to leave two rows.
    EXPECT_EQ(session.QueryInteger("SELECT count(*) FROM ledger WHERE operation = "
                                   "'HARVOMOVESTOCK'"),
              2);
    // A correct run brings up questions only. Anything else, such as an error box, fails here with
    // its text.
    for (const auto& call : session.dialogs().calls()) {
        EXPECT_EQ(call.kind, test::ScriptedDialogHost::Kind::Question) << call.text;
    }
}

} // namespace
} // namespace harvo
