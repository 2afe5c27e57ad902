// The barcode sheet as a user prints it: written from a warehouse file, every
// barcode on it read back by a real decoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "barcode_reader.h"
#include "server/engines/sqlite/sqlite_connection.h"
#include "server/engines/sqlite/sqlite_store.h"
#include "server/exchange/demo_warehouse.h"
#include "server/sheet/barcode_sheet.h"
#include "sheet_folder.h"
#include "sheet_page.h"

namespace harvo::server::sheet_testing {
namespace {

// Each test builds a SQLite warehouse in the fixture's folder, has WriteBarcodeSheet turn it into
// an HTML page, and checks that page through SheetPage. Labels taken from the page go to
// BarcodeReader, so a barcode is judged by what it decodes to and not by its markup. Most tests go
// through MakeWarehouse and then WriteSheet, in that order, since the sheet is read from the file
// on disk. The last tests turn to the files themselves: what a failed run leaves behind, and what
// happens to a database that is being written or merely read.
std::vector<std::string> Column(SqliteConnection& db, const char* sql) {
    std::vector<std::string> values;
    auto query = db.Prepare(sql);
    while (query.Step()) {
        values.push_back(query.Text(0));
    }
    return values;
}

class BarcodeSheet : public ::testing::Test {
protected:
    std::filesystem::path database() const { return folder / "warehouse.db"; }
    std::filesystem::path sheet() const { return folder / "barcodes.html"; }

    // A fresh warehouse, changed by `adjust` before the store closes.
    void MakeWarehouse(const std::function<void(SqliteConnection&)>& adjust) {
        SqliteStore store(database().string());
        // Declared after the store, so it is released first when the function ends, and the store
        // has closed by the time the caller writes the sheet.
        auto db = store.Acquire();
        adjust(*db);
    }

    SheetPage WriteSheet() {
        std::string error;
        // EXPECT and not ASSERT, because a GoogleTest ASSERT returns without a value and cannot be
        // used in a function that returns a page.
        EXPECT_TRUE(WriteBarcodeSheet(database(), sheet(), error)) << error;
        return SheetPage(ReadWholeFile(sheet()));
    }

    // Database and sheet share this one folder, so a single directory listing shows whatever a run
    // leaves behind.
    SheetFolder folder;
};

TEST_F(BarcodeSheet, EveryLocationAndUniqueItemOfTheDemoDecodesToExactlyItsText) {
    std::vector<std::string> expected;
    MakeWarehouse([&](SqliteConnection& db) {
        DemoWarehouse::Fill(db);
        // Read while the store is still open, so the expected codes come from the same data the
        // sheet will be made from.
        expected = Column(db, "SELECT scan_code FROM locations");
        for (std::string& code : Column(db, "SELECT code FROM unique_items")) {
            expected.push_back(std::move(code));
        }
    });
    const SheetPage page = WriteSheet();

    BarcodeReader reader(folder.path());
    std::vector<std::string> printed;
    for (const SheetLabel& label : page.Labels()) {
        SCOPED_TRACE("label [" + label.code + "]");
        // Stops the test before an empty drawing is handed to the decoder; the note tells why the
        // code was not drawn.
        ASSERT_FALSE(label.svg.empty()) << label.note;
        // What the scanner types must be what the reader sees underneath.
        EXPECT_EQ(reader.Decode(label.svg), std::vector<std::string>{label.code});
        printed.push_back(label.code);
    }
    // The order on the page is not tested here. Once sorted, the two lists still differ if a code
    // is missing, extra or printed twice.
    std::sort(expected.begin(), expected.end());
    std::sort(printed.begin(), printed.end());
    EXPECT_EQ(printed, expected);
    EXPECT_EQ(page.html().find("class=\"warning\""), std::string::npos);
    // A page for printing pulls nothing from elsewhere; the only address on it
    // is the SVG namespace.
    std::string html = page.html();
    const std::string svgNamespace = "xmlns=\"http://www.w3.org/2000/svg\"";
    // After an erase the rest of the text moves up to the same position, so the search goes on
    // from there without stepping forward. The namespace has to be gone before the loop below
    // looks for addresses.
    for (std::size_t at = 0; (at = html.find(svgNamespace, at)) != std::string::npos;) {
        html.erase(at, svgNamespace.size());
    }
    for (const char* external : {"://", "<link", "<script", "<img", "url(", "@import"}) {
        EXPECT_EQ(html.find(external), std::string::npos) << external;
    }
}

TEST_F(BarcodeSheet, OpenPickListsShowTheirLinesInPickingOrderAndFinishedOnesAreLeftOut) {
    MakeWarehouse([](SqliteConnection& db) {
        DemoWarehouse::Fill(db);
        // Status 30 takes list 5004 off the sheet. Status 20 keeps 5003 on it, together with the
        // device that is working on it.
        db.Execute("UPDATE pick_lists SET status = 30 WHERE number = 5004;"
                   "UPDATE pick_lists SET status = 20, device_id = 5088 WHERE number = 5003;");
    });
    const SheetPage page = WriteSheet();

    // Line order, not the order of the locations: 5002 walks back from row 03 to row 01.
    EXPECT_EQ(page.PickListLocations("5002"),
              (std::vector<std::string>{"A-01-01", "A-02-03", "A-02-01"}));
    EXPECT_EQ(page.PickListLocations("5003"),
              (std::vector<std::string>{"B-01-01", "B-01-03", "B-01-04"}));
    EXPECT_NE(page.html().find("in progress on device HH02"), std::string::npos);
    // An empty result is also what a list absent from the page gives, so the lists left open are
    // checked to be non-empty below.
    EXPECT_EQ(page.PickListLocations("5004"), std::vector<std::string>{});
    for (const char* open : {"5001", "5005"}) {
        EXPECT_FALSE(page.PickListLocations(open).empty()) << open;
    }
}

TEST_F(BarcodeSheet, TextFromTheDatabaseEntersThePageEscaped) {
    MakeWarehouse([](SqliteConnection& db) {
        DemoWarehouse::Fill(db);
        // Just the scan code and the plant name are changed; the other awkward texts checked below
        // are already in the demo data or in the page's own wording.
        db.Execute("UPDATE locations SET scan_code = '<script>x</script>' WHERE scan_code = "
                   "'A-01-05';"
                   "UPDATE plants SET name = 'Plant \"One\" & <Two>';");
    });
    const SheetPage page = WriteSheet();
    const std::string& html = page.html();

    for (const char* raw : {"<spare>", "<script>", "<Two>", "\"One\"", "Grip & Go", "O'Brien"}) {
        EXPECT_EQ(html.find(raw), std::string::npos) << raw;
    }
    // Finding no raw text would also be true of a page that dropped it, so the escaped form has to
    // be present as well.
    for (const char* escaped :
         {"Pump &lt;spare&gt;", "Gloves &quot;Grip &amp; Go&quot;", "O&apos;Brien &amp; Sons",
          "Plant &quot;One&quot; &amp; &lt;Two&gt;", "separately &amp; label it."}) {
        EXPECT_NE(html.find(escaped), std::string::npos) << escaped;
    }
    // The hostile code is still a barcode that scans as itself.
    BarcodeReader reader(folder.path());
    // Without this flag the loop would pass even if no label carried the code.
    bool found = false;
    for (const SheetLabel& label : page.Labels()) {
        if (label.code == "<script>x</script>") {
            found = true;
            EXPECT_EQ(reader.Decode(label.svg), std::vector<std::string>{label.code});
        }
    }
    EXPECT_TRUE(found);
}

TEST_F(BarcodeSheet, CodesCode128CannotCarryAreListedAsTextWithANote) {
    MakeWarehouse([](SqliteConnection& db) {
        // The sequence values fix the order of the labels, so the checks below can go by index.
        // The second code holds an accented letter in UTF-8, which is outside ASCII, and the third
        // is empty.
        db.Execute("INSERT INTO plants (id, code, name) VALUES (1, 'P1', 'Plant');"
                   "INSERT INTO stockrooms (id, plant_id, code, has_areas) VALUES (1, 1, 'R1', 0);"
                   "INSERT INTO locations (plant_id, stockroom_id, scan_code, sequence) VALUES "
                   "(1, 1, 'OK-1', 10), (1, 1, 'Caf\xC3\xA9-2', 20), (1, 1, '', 30), "
                   "(1, 1, 'OK-4', 40);");
    });
    const SheetPage page = WriteSheet();
    const std::vector<SheetLabel> labels = page.Labels();

    // All four codes get a label, drawn or not. ASSERT is needed because the lines below index
    // into the list.
    ASSERT_EQ(labels.size(), 4u);
    BarcodeReader reader(folder.path());
    // The drawn codes stand on either side of the refused ones, so a refusal must not stop the
    // codes that follow it.
    for (const std::size_t drawn : {0u, 3u}) {
        EXPECT_EQ(reader.Decode(labels[drawn].svg), std::vector<std::string>{labels[drawn].code});
        EXPECT_TRUE(labels[drawn].note.empty());
    }
    EXPECT_EQ(labels[1].code, "Caf\xC3\xA9-2");
    EXPECT_EQ(labels[2].code, "");
    // A label without a drawing has to tell the user what to do instead, even when its code is
    // empty.
    for (const std::size_t undrawn : {1u, 2u}) {
        EXPECT_TRUE(labels[undrawn].svg.empty());
        EXPECT_NE(labels[undrawn].note.find("Type this code on the handheld."), std::string::npos)
            << labels[undrawn].note;
    }
    EXPECT_NE(page.html().find("2 codes cannot be drawn as barcodes"), std::string::npos);
}

TEST_F(BarcodeSheet, EachPlantShowsOnlyItsOwnCodesAndPickLists) {
    MakeWarehouse([](SqliteConnection& db) {
        // Some rows reach their plant only through others: a pick list through its stockroom, a
        // unique item through its stock line and that line's location. Both plants share one
        // product, size and grade, so those cannot tell them apart.
        db.Execute(
            "INSERT INTO plants (id, code) VALUES (1, 'P1'), (2, 'P2');"
            "INSERT INTO stockrooms (id, plant_id, code) VALUES (1, 1, 'R1'), (2, 2, 'R2');"
            "INSERT INTO locations (id, plant_id, stockroom_id, scan_code) VALUES "
            "(1, 1, 1, 'P1-LOC'), (2, 2, 2, 'P2-LOC');"
            "INSERT INTO products (id, code) VALUES (1, 'PR');"
            "INSERT INTO sizes (id, code) VALUES (1, 'S');"
            "INSERT INTO grades (id, code) VALUES (1, 'G');"
            "INSERT INTO stock_lines (id, location_id, product_id, size_id, grade_id) VALUES "
            "(1, 1, 1, 1, 1), (2, 2, 1, 1, 1);"
            "INSERT INTO unique_items (code, stock_line_id) VALUES (111111, 1), (222222, 2);"
            "INSERT INTO pick_lists (id, number, stockroom_id) VALUES (1, 7001, 1), (2, 7002, 2);"
            "INSERT INTO pick_lines (pick_list_id, sequence, location_id, product_id, size_id, "
            "grade_id, quantity_to_pick) VALUES (1, 10, 1, 1, 1, 1, 1), (2, 10, 2, 1, 1, 1, 1);");
    });
    // Copied into a string of its own, because the page is a temporary that is gone after this
    // statement.
    const std::string html = WriteSheet().html();

    const std::string marker = "<section class=\"plant\">";
    const std::size_t first = html.find(marker);
    // If there is no marker at all, first is npos and first + 1 wraps to 0, so this search fails
    // too and the one assertion below covers both.
    const std::size_t second = html.find(marker, first + 1);
    ASSERT_NE(second, std::string::npos);
    // The first part ends where the second section starts, and the second runs to the end of the
    // page. This relies on P1 being printed before P2.
    const std::string plants[2] = {html.substr(first, second - first), html.substr(second)};
    const std::vector<std::string> own[2] = {{"Plant P1", "P1-LOC", "111111", "Pick list 7001"},
                                             {"Plant P2", "P2-LOC", "222222", "Pick list 7002"}};
    for (int plant = 0; plant < 2; ++plant) {
        for (const std::string& text : own[plant]) {
            EXPECT_NE(plants[plant].find(text), std::string::npos) << text;
            // 1 - plant is the other section, so each text is looked for both where it belongs and
            // where it must not appear.
            EXPECT_EQ(plants[1 - plant].find(text), std::string::npos) << text;
        }
    }
}

TEST_F(BarcodeSheet, SheetOfAnEmptyWarehouseSaysSo) {
    struct Case {
        const char* name;
        const char* sql;
    };
    const std::vector<Case> cases{
        {"schema only", ""},
        {"a plant and its devices but nothing to scan",
         "INSERT INTO plants (id, code) VALUES (1, 'P1');"
         "INSERT INTO devices (plant_id, code) VALUES (1, 'D1');"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases use the same path, and the second would otherwise open the first one's
        // warehouse. Removing a file that does not exist is not an error.
        std::filesystem::remove(database());
        MakeWarehouse([&](SqliteConnection& db) { db.Execute(c.sql); });
        const SheetPage page = WriteSheet();
        EXPECT_NE(page.html().find("This warehouse is empty"), std::string::npos);
        EXPECT_TRUE(page.Labels().empty());
        EXPECT_EQ(page.html().find("<svg"), std::string::npos);
        // The closing tag shows that the page was written to its end and not broken off after the
        // message.
        EXPECT_NE(page.html().find("</html>"), std::string::npos);
    }
}

TEST_F(BarcodeSheet, FailureNamesTheCauseAndLeavesThePreviousSheetAndTheDatabaseAlone) {
    struct Case {
        const char* name;
        // Kept as a function so that the database is set up when its case runs; all cases share
        // one path and would overwrite each other if prepared with the table.
        std::function<void()> prepare;
        std::filesystem::path out;
        std::string expectedInError;
    };
    const auto noDatabase = [&] { std::filesystem::remove(database()); };
    const auto textFile = [&] { WriteWholeFile(database(), "not a database at all\n"); };
    const auto foreignDatabase = [&] {
        std::filesystem::remove(database());
        // Opened as a plain connection instead of through SqliteStore, so the file is a valid
        // SQLite database holding just this one table.
        SqliteConnection db(database().string());
        db.Execute("CREATE TABLE other (a INTEGER)");
    };
    const auto demo = [&] {
        std::filesystem::remove(database());
        MakeWarehouse([](SqliteConnection& db) { DemoWarehouse::Fill(db); });
    };
    // The expected text is the part of the message that identifies the cause: the path itself
    // where something is missing, otherwise a phrase.
    const std::vector<Case> cases{
        {"missing database", noDatabase, sheet(), database().string()},
        {"not a database", textFile, sheet(), "not a database"},
        {"another program's database", foreignDatabase, sheet(), "not a Harvo warehouse"},
        {"missing output folder", demo, folder / "missing" / "barcodes.html",
         (folder / "missing" / "barcodes.html").string()},
        {"output is the database", demo, database(), "would replace the database"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        // Taken after prepare and before the call, so these describe exactly what the failing run
        // must leave unchanged.
        const bool existed = std::filesystem::exists(database());
        const std::string databaseBytes = ReadWholeFile(database());
        // Written for every case, so that there is an older sheet a failed run could damage.
        WriteWholeFile(sheet(), "previous sheet");

        std::string error;
        EXPECT_FALSE(WriteBarcodeSheet(database(), c.out, error));
        EXPECT_NE(error.find(c.expectedInError), std::string::npos) << error;
        EXPECT_EQ(std::filesystem::exists(database()), existed) << "a missing file is not created";
        EXPECT_EQ(ReadWholeFile(database()), databaseBytes);
        // When the output is the database, the byte comparison above already covers the file that
        // was at risk.
        if (c.out != database()) {
            EXPECT_EQ(ReadWholeFile(sheet()), "previous sheet");
        }
        // No temporary file is left behind.
        int entries = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
            const std::string name = entry.path().filename().string();
            EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;
            ++entries;
        }
        // Shows that the loop really looked at files; the previous sheet alone makes one entry.
        EXPECT_GE(entries, 1);
    }
}

TEST_F(BarcodeSheet, SheetIsReadFromTheCommittedStateWhileTheServerWrites) {
    SqliteStore store(database().string());
    {
        // The inner scope gives this connection back, with the demo data in place, before the
        // writer is acquired.
        auto db = store.Acquire();
        DemoWarehouse::Fill(*db);
    }
    auto writer = store.Acquire();
    // Stays open without a commit until the test ends, so the sheet is written in the middle of a
    // write. Being declared after writer, it is destroyed before the connection it uses.
    SqliteTransaction transaction(*writer, TransactionKind::Write);
    writer->Execute("INSERT INTO locations (plant_id, stockroom_id, scan_code) VALUES "
                    "(1, 2, 'UNCOMMITTED-1')");

    // Goes by the file's path and not through the store above. The check inside WriteSheet also
    // requires that the open transaction does not make it fail.
    const SheetPage page = WriteSheet();

    EXPECT_EQ(page.html().find("UNCOMMITTED-1"), std::string::npos);
    // A location from the committed data must be there, since an empty page would also lack the
    // uncommitted one.
    EXPECT_NE(page.html().find("S-02-05"), std::string::npos);
}

TEST_F(BarcodeSheet, WritingTheSheetChangesNoByteOfTheDatabase) {
    MakeWarehouse([](SqliteConnection& db) { DemoWarehouse::Fill(db); });
    // Read once MakeWarehouse has closed the store, so a later difference cannot come from the
    // setup.
    const std::string before = ReadWholeFile(database());

    const SheetPage page = WriteSheet();

    // Shows that the sheet was really made from the data; a run that read nothing would leave the
    // bytes alone too.
    EXPECT_FALSE(page.Labels().empty());
    EXPECT_EQ(ReadWholeFile(database()), before);
}

} // namespace
} // namespace harvo::server::sheet_testing
