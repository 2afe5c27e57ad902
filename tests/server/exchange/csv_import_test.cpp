// The warehouse's CSV files: the reader's RFC 4180 edge cases with their line
// numbers, the writer's quoting and formula guard, and imports that either
// load every row or change nothing and name every bad row.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "server/engines/sqlite/sqlite_store.h"
#include "server/exchange/csv_kinds.h"
#include "server/exchange/csv_reader.h"
#include "server/exchange/csv_writer.h"
#include "server/exchange/demo_warehouse.h"
#include "server/exchange/warehouse_exporter.h"
#include "server/exchange/warehouse_importer.h"
#include "server/warehouse/service_error.h"
#include "test_server.h"
#include "warehouse_checks.h"

namespace harvo::server::testing {
namespace {

// A case with a problem expects an empty record list even when lines before the bad one were fine:
// "a\nb\"c\n" has a good first line, yet the whole text gives no records.
struct ReadCase {
    const char* name;
    std::string text;
    // Each record as its line and its fields joined by '|'.
    std::vector<std::string> records;
    // Lines count from 1, so 0 is free to mean that the text must be read without a problem.
    std::size_t problemLine = 0;
};

// Gives one string per record, such as "2:one\ntwo|3", so that a failed comparison prints readable
// text. A '|' inside a field would look like a separator here, so the cases leave it out.
std::vector<std::string> Flatten(const CsvReader::Result& result) {
    std::vector<std::string> flat;
    for (const CsvRecord& record : result.records) {
        std::string joined = std::to_string(record.line) + ":";
        for (std::size_t i = 0; i < record.fields.size(); ++i) {
            // The brackets matter: + binds tighter than ?:, so without them a later field would
            // add its '|' but not its text.
            joined += (i ? "|" : "") + record.fields[i];
        }
        flat.push_back(joined);
    }
    return flat;
}

TEST(CsvReader, ReadsRfc4180WithTheLineEachRecordStartsOn) {
    const std::vector<ReadCase> cases = {
        {"plain", "a,b\n1,2\n", {"1:a|b", "2:1|2"}},
        {"crlf and no final break", "a,b\r\n1,2", {"1:a|b", "2:1|2"}},
        {"quoted comma and doubled quote", "\"x,y\",\"say \"\"hi\"\"\"\n", {"1:x,y|say \"hi\""}},
        {"line break inside quotes",
         "a\n\"one\ntwo\",3\nnext\n",
         {"1:a", "2:one\ntwo|3", "4:next"}},
        {"blank lines are skipped", "a\n\n\nb\n", {"1:a", "4:b"}},
        {"byte-order mark dropped",
         "\xEF\xBB\xBF"
         "a,b\n",
         {"1:a|b"}},
        {"blanks belong to the field", " a , b \n", {"1: a | b "}},
        {"empty fields", ",,\n", {"1:||"}},
        {"quote inside an unquoted field", "a\nb\"c\n", {}, 2},
        {"quoted field never ends", "a\n\"open\nmore\n", {}, 2},
        {"not UTF-8", "a\nb\xff\n", {}, 2},
        {"overlong UTF-8", "\xC0\xAF\n", {}, 1},
        {"empty", "", {}},
        {"CR alone ends a line", "a,b\r1,2\r\r3,4", {"1:a|b", "2:1|2", "4:3|4"}},
        {"CR alone inside quotes", "\"x\ry\",z\rnext\r", {"1:x\ry|z", "3:next"}},
        {"NUL byte", std::string("a\nb\nc\0d\n", 8), {}, 3},
        {"NUL byte after CR-only lines", std::string("a\rb\r\0\r", 7), {}, 3},
        {"not UTF-8 after CR-only lines", "a\rb\rc\xff\r", {}, 3},
    };
    for (const ReadCase& c : cases) {
        const auto result = CsvReader::Read(c.text);
        EXPECT_EQ(Flatten(result), c.records) << c.name;
        // Reading without a problem is turned into 0 here, so good and bad texts go through the
        // same comparison.
        EXPECT_EQ(result.problem ? result.problem->line : 0, c.problemLine) << c.name;
    }
}

// Checks two layers that are applied in order: the guard puts an apostrophe before text that a
// spreadsheet would take for a formula, and then the quoting wraps the result if it holds a comma,
// quote or line break.
TEST(CsvWriter, QuotesWhatNeedsItAndGuardsFormulasReversibly) {
    struct Case {
        std::string field;
        CsvCell cell;
        std::string written;
    };
    // "'=quoted" gets a second apostrophe so that taking one away gives back the original, while
    // "'plain" cannot be mistaken for a guarded formula and stays as it is. In the HYPERLINK case
    // the apostrophe stands inside the quotes, which shows that the guard comes before the
    // quoting. "-4" keeps its minus because it is written as a Number; "-cut" is Text and is
    // guarded.
    const std::vector<Case> cases = {
        {"plain", CsvCell::Text, "plain"},
        {"a,b", CsvCell::Text, "\"a,b\""},
        {"say \"hi\"", CsvCell::Text, "\"say \"\"hi\"\"\""},
        {"two\nlines", CsvCell::Text, "\"two\nlines\""},
        {"=1+2", CsvCell::Text, "'=1+2"},
        {"+49 89", CsvCell::Text, "'+49 89"},
        {"-cut", CsvCell::Text, "'-cut"},
        {"@SUM(A1)", CsvCell::Text, "'@SUM(A1)"},
        {"\tTab", CsvCell::Text, "'\tTab"},
        {"'=quoted", CsvCell::Text, "''=quoted"},
        {"'plain", CsvCell::Text, "'plain"},
        {"=HYPERLINK(\"http://x\",\"y\")", CsvCell::Text,
         "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\""},
        {"-4", CsvCell::Number, "-4"},
    };
    for (const Case& c : cases) {
        CsvWriter writer;
        writer.Add(c.field, c.cell);
        // EndRecord has not been called, so the text is the bare field with no line break after
        // it.
        EXPECT_EQ(writer.text(), c.written) << c.field;
        if (c.cell == CsvCell::Text) {
            EXPECT_EQ(CsvWriter::UnguardFormula(CsvWriter::GuardFormula(c.field)), c.field);
        }
        // What the writer writes, the reader reads back.
        const auto read = CsvReader::Read(writer.text() + "\r\n");
        ASSERT_EQ(read.records.size(), 1u) << c.field;
        // The reader undoes the quoting but not the guard, so a guarded text comes back with its
        // apostrophe. Taking that away is a separate step, UnguardFormula.
        const std::string stored =
            c.cell == CsvCell::Text ? CsvWriter::GuardFormula(c.field) : c.field;
        EXPECT_EQ(read.records[0].fields, std::vector<std::string>{stored}) << c.field;
    }
}

// A fresh store over a temporary file: empty, or the demo warehouse.
class Import : public ::testing::Test {
protected:
    // The acquired handle lives for this one call. None of the fixture's helpers holds a handle
    // while it calls another helper.
    void Fill() {
        auto db = store.Acquire();
        DemoWarehouse::Fill(*db);
    }
    ImportReport Load(const std::vector<ImportFile>& files) {
        auto db = store.Acquire();
        return WarehouseImporter::Import(*db, files);
    }
    ImportReport Load(const std::string& kind, const std::string& text) {
        return Load({ImportFile{kind, kind + ".csv", text}});
    }
    // A kind the exporter does not know becomes a visible marker in the compared text, where a
    // bare value() would throw and hide which comparison was at fault.
    std::string Export(const std::string& kind) {
        auto db = store.Acquire();
        return WarehouseExporter::Export(*db, kind).value_or("<unknown kind>");
    }
    // Every importable kind and the ledger, as one text.
    std::string Everything() {
        // Tests take this text before and after a load and compare the two, which is how they show
        // that a refused or repeated import left no trace in what the exporter can see.
        std::string all;
        for (const CsvKind& kind : CsvKinds()) {
            all += Export(std::string(kind.name));
        }
        return all;
    }
    // The files come in the order of CsvKinds(), without the kinds that can be exported but not
    // loaded, so the result can be handed straight to the importer.
    std::vector<ImportFile> ExportedFiles() {
        std::vector<ImportFile> files;
        for (const CsvKind& kind : CsvKinds()) {
            if (kind.importable) {
                files.push_back({std::string(kind.name), std::string(kind.name) + ".csv",
                                 Export(std::string(kind.name))});
            }
        }
        return files;
    }
    // Gives the first column of the first row, or -1 when there is no row. A count is at least 0,
    // so -1 cannot be mistaken for one.
    std::int64_t Scalar(const std::string& sql) {
        auto db = store.Acquire();
        auto query = db->Prepare(sql);
        return query.Step() ? query.Int(0) : -1;
    }
    // Gives "line:column" in the order of the report. A problem of a whole record has an empty
    // column and reads "2:". The file name is left out, so a case with several files has to be
    // read with that in mind.
    static std::vector<std::string> Where(const ImportReport& report) {
        std::vector<std::string> where;
        for (const ImportProblem& problem : report.problems) {
            where.push_back(std::to_string(problem.line) + ":" + problem.column);
        }
        return where;
    }

    // Must be declared before the store: members are built in this order and destroyed in reverse,
    // so the path exists when the store is opened and the store is gone before its folder is.
    TempFolder folder;
    SqliteStore store{(folder.path() / "warehouse.db").string()};
};

TEST_F(Import, AnExportedWarehouseLoadsIntoAnEmptyOneAndReadsBackTheSame) {
    Fill();
    const std::vector<ImportFile> files = ExportedFiles();
    TempFolder other;
    SqliteStore copy((other.path() / "copy.db").string());
    {
        auto db = copy.Acquire();
        // Named in the reverse order: the importer loads references first.
        const std::vector<ImportFile> reversed(files.rbegin(), files.rend());
        const ImportReport report = WarehouseImporter::Import(*db, reversed);
        ASSERT_TRUE(report.ok()) << report.Text();
        // Without a lower bound, a demo warehouse that exported nothing but headers would pass the
        // comparison below.
        EXPECT_GT(report.added, 100u);
        for (const ImportFile& file : files) {
            // The texts must match byte for byte, so the export's row order and spelling may not
            // depend on the order in which the rows were loaded.
            EXPECT_EQ(WarehouseExporter::Export(*db, file.kind), file.text) << file.kind;
        }
    }
    EXPECT_EQ(InvariantViolations(copy), std::vector<std::string>{});
}

TEST_F(Import, LoadingTheSameFilesTwiceChangesNothing) {
    Fill();
    const std::vector<ImportFile> files = ExportedFiles();
    const std::string before = Everything();
    const ImportReport again = Load(files);
    ASSERT_TRUE(again.ok()) << again.Text();
    EXPECT_EQ(again.added + again.changed, 0u);
    // Shows that the rows were really read and compared; a load that skipped them all would also
    // report nothing added or changed.
    EXPECT_GT(again.unchanged, 100u);
    EXPECT_EQ(Everything(), before);
}

// The same export with every number written another way a spreadsheet or a
// hand might write it: leading zeros.
std::string WithLeadingZeros(const CsvKind& kind, const std::string& text) {
    const CsvReader::Result read = CsvReader::Read(text);
    CsvWriter writer;
    // Holds one type per field position, in the order of the text's own header. This needs each
    // header name to be a column of the kind: an unknown name would add no entry and shift the
    // types after it.
    std::vector<CsvType> types;
    for (const std::string& name : read.records.front().fields) {
        for (const CsvColumn& column : kind.columns) {
            if (column.name == name) {
                types.push_back(column.type);
            }
        }
    }
    for (std::size_t r = 0; r < read.records.size(); ++r) {
        const std::vector<std::string>& fields = read.records[r].fields;
        for (std::size_t c = 0; c < fields.size(); ++c) {
            const bool number = types[c] == CsvType::Number || types[c] == CsvType::Count;
            // The header row keeps its names, and an empty field stays empty: "00" in its place
            // would turn a missing number into the value 0. A customer 1001 becomes 001001.
            if (r > 0 && number && !fields[c].empty()) {
                writer.Add("00" + fields[c], CsvCell::Number);
            } else {
                // The export's own text: its formula guard is already there.
                writer.Add(fields[c], CsvCell::Number);
            }
        }
        writer.EndRecord();
    }
    return writer.Take();
}

// If keys were compared as text, 001001 and 1001 would be two rows, and a reload would add a
// second one or fail to find a reference. The first half therefore reloads respelt exports; the
// second puts two spellings into one file.
TEST_F(Import, KeysAreComparedByValueSoEveryReloadChangesNothing) {
    Fill();
    const std::string before = Everything();
    const std::int64_t ledger = Scalar("SELECT count(*) FROM ledger");
    // Every kind, its numbers spelt with leading zeros, loaded twice.
    for (const CsvKind& kind : CsvKinds()) {
        if (!kind.importable) {
            continue;
        }
        const std::string text = WithLeadingZeros(kind, Export(std::string(kind.name)));
        // The second round would show a row that the first had stored under its respelt key.
        for (int round = 0; round < 2; ++round) {
            const ImportReport report = Load(std::string(kind.name), text);
            ASSERT_TRUE(report.ok()) << kind.name << "\n" << report.Text();
            EXPECT_EQ(report.added + report.changed, 0u) << kind.name << " round " << round;
        }
    }
    EXPECT_EQ(Everything(), before);
    EXPECT_EQ(Scalar("SELECT count(*) FROM ledger"), ledger);

    // Two spellings of one key in one file are one row named twice; a sign is
    // no spelling of a key.
    struct Case {
        const char* name;
        std::string kind;
        std::string text;
        std::vector<std::string> where;
    };
    const std::vector<Case> cases = {
        {"customer numbers", "customers", "number,name\n7,Seven\n007,Double-O\n", {"3:number"}},
        {"a customer of general stock and of stock",
         "stock",
         "plant,location,product,size,grade,customer,quantity\n"
         "DEMO,B-01-01,JKT100,L,A,1001,20\nDEMO,B-01-01,JKT100,L,A,01001,25\n",
         {"3:location"}},
        {"unique items",
         "unique-items",
         "code,plant,location,product,size,grade\n100001,DEMO,A-01-01,JKT100,M,A\n"
         "0100001,DEMO,A-01-01,JKT100,M,A\n",
         {"3:code"}},
        {"pick lists",
         "pick-lists",
         "plant,number,stockroom,area\nDEMO,5001,MAIN,A\nDEMO,05001,MAIN,A\n",
         {"3:number"}},
        {"pick lines",
         "pick-lines",
         "plant,list,sequence,location,product,size,grade,quantity\n"
         "DEMO,5003,10,B-01-01,JKT100,L,A,2\nDEMO,05003,010,B-01-01,JKT100,L,A,2\n",
         {"3:sequence"}},
        {"modifications",
         "modifications",
         "plant,list,line,sequence,code\nDEMO,5002,10,1,M1\nDEMO,5002,10,01,M1\n",
         {"3:sequence"}},
        {"emblems",
         "emblems",
         "plant,list,line,code\nDEMO,5002,10,E1\nDEMO,5002,0010,E1\n",
         {"3:code"}},
        {"a code with and without its formula guard", "products", "code\n=X1\n'=X1\n", {"3:code"}},
        {"signs", "customers", "number\n+7\n-7\n 7\n", {"2:number", "3:number", "4:number"}},
    };
    for (const Case& c : cases) {
        const ImportReport report = Load(c.kind, c.text);
        EXPECT_EQ(Where(report), c.where) << c.name << "\n" << report.Text();
        // The first row of a case is often good, such as the new customer 7, so this also shows
        // that a good row is not kept when a later one fails.
        EXPECT_EQ(Everything(), before) << c.name;
    }
}

// The first row lowers 40 to 35 and counts as changed; the second puts 7 on a place without such a
// line and counts as added. Both must leave an entry in the ledger, or its sums would no longer
// explain the stock.
TEST_F(Import, AChangeOfStockIsWrittenToTheLedgerAndKeepsTheInvariants) {
    Fill();
    const std::int64_t ledger = Scalar("SELECT count(*) FROM ledger");
    const ImportReport report =
        Load("stock", "plant,location,product,size,grade,quantity\n"
                      "DEMO,A-01-03,VST300,L,A,35\n"    // 40 before
                      "DEMO,A-03-04,GLV400,STD,A,7\n"); // a new line in an empty place
    ASSERT_TRUE(report.ok()) << report.Text();
    EXPECT_EQ(report.changed, 1u);
    EXPECT_EQ(report.added, 1u);
    EXPECT_EQ(Scalar("SELECT count(*) FROM ledger WHERE operation = 'IMPORT'"), 2);
    // The newest entry belongs to the second row of the file. Its delta is the full 7, because
    // nothing was there before.
    EXPECT_EQ(Scalar("SELECT delta FROM ledger ORDER BY id DESC LIMIT 1"), 7);
    EXPECT_EQ(Scalar("SELECT count(*) FROM ledger"), ledger + 2);
    // A unique item moved by the import leaves its line and arrives at the other.
    const ImportReport items =
        Load("unique-items", "code,plant,location,product,size,grade,present\n"
                             "100001,DEMO,A-03-04,JKT100,M,A,1\n"
                             "100004,DEMO,A-01-01,JKT100,M,A,1\n"); // found again
    ASSERT_TRUE(items.ok()) << items.Text();
    // One item changes its stock line and the other its present flag; both count as changed, not
    // added, since their codes were known already.
    EXPECT_EQ(items.changed, 2u);
    EXPECT_EQ(InvariantViolations(store), std::vector<std::string>{});
}

TEST_F(Import, AFileWithBadRowsChangesNothingAndNamesEveryBadRow) {
    Fill();
    struct Case {
        const char* name;
        std::string kind;
        std::string text;
        std::vector<std::string> where;
    };
    const std::vector<Case> cases = {
        {"negative, bad number, unknown references, repeat",
         "stock",
         "plant,location,product,size,grade,customer,quantity\n"
         "DEMO,A-01-03,VST300,L,A,,41\n"
         "DEMO,A-01-03,VST300,L,A,,-1\n"
         "DEMO,A-01-03,VST300,L,A,,4x\n"
         "DEMO,Z-99,VST300,L,A,,1\n"
         "NOPE,A-01-03,VST300,L,A,,1\n"
         "DEMO,A-01-04,GLV400,STD,A,4711,1\n"
         "DEMO,A-01-03,VST300,L,A,,42\n",
         {"3:quantity", "4:quantity", "5:location", "6:plant", "7:customer", "8:location"}},
        {"header: unknown, twice, missing",
         "products",
         "code,colour,code\nX,red,X\n",
         {"1:colour", "1:code"}},
        {"required column missing",
         "locations",
         "plant,scan_code\nDEMO,A-09-09\n",
         {"1:stockroom"}},
        {"over-long text, control character, blanks around a code",
         "products",
         "code,description\nLONG," + std::string(201, 'x') + "\nTAB,a\tb\n\" X \",x\nOK,fine\n",
         {"2:description", "3:description", "4:code"}},
        {"blanks and invisible characters of any script at the ends of a code",
         "products",
         "code,description\n"
         "\xC2\xA0NBSP,x\n"     // no-break space
         "IDEO\xE3\x80\x80,x\n" // ideographic space
         "\xE2\x80\x8BZWSP,x\n" // zero-width space
         "RLO\xE2\x80\xAE,x\n"  // right-to-left override
         "\xEF\xBB\xBF"
         "BOM,x\n"                   // a byte-order mark on a line of its own
         "IN\xC2\xA0SIDE,x\n"        // inside a code it is part of the code
         "\xC3\x9C\xE6\x9D\xB1,x\n", // letters beyond ASCII at both ends
         {"2:code", "3:code", "4:code", "5:code", "6:code"}},
        {"a record with the wrong number of fields, across a quoted line break",
         "customers",
         "number,name\n1,\"two\nlines\",3\n0,zero\n",
         {"2:", "4:number"}},
        {"areas where the stockroom has none, none where it has",
         "locations",
         "plant,scan_code,stockroom,area\nDEMO,S-09-01,SPARE,A\nDEMO,A-09-01,MAIN,\n"
         "DEMO,A-09-02,MAIN,C\n",
         {"2:area", "3:area", "4:area"}},
        {"dates and flags",
         "locations",
         "plant,scan_code,stockroom,area,last_delivery\nDEMO,A-09-01,MAIN,A,2026-02-30\n",
         {"2:last_delivery"}},
        {"a pick line outside its list's stockroom",
         "pick-lines",
         "plant,list,sequence,location,product,size,grade,quantity\n"
         "DEMO,5004,90,A-01-01,JKT100,M,A,1\nDEMO,9999,10,A-01-01,JKT100,M,A,1\n",
         {"2:location", "3:list"}},
        {"a unique item of another plant is not taken over",
         "unique-items",
         "code,plant,location,product,size,grade\n900001,DEMO,A-01-01,JKT100,M,A\n",
         {"2:code"}},
        {"malformed CSV", "grades", "code,description\n\"A,first\n", {"2:"}},
        {"empty file", "grades", "", {"1:"}},
    };
    // A second plant whose unique item DEMO must not take over.
    {
        auto db = store.Acquire();
        // The new stock line uses product, size and grade 1 of the demo data, so this has to run
        // after Fill.
        db->Execute("INSERT INTO plants (id, code) VALUES (2, 'OTHER');"
                    "INSERT INTO stockrooms (id, plant_id, code) VALUES (3, 2, 'OTH');"
                    "INSERT INTO locations (id, plant_id, stockroom_id, scan_code) VALUES "
                    "(1001, 2, 3, 'O-01-01');"
                    "INSERT INTO stock_lines (id, location_id, product_id, size_id, grade_id) "
                    "VALUES (1001, 1001, 1, 1, 1);"
                    "INSERT INTO unique_items (code, stock_line_id) VALUES (900001, 1001);");
    }
    // Taken after the second plant went in, so its rows belong to the state that must stay the
    // same.
    const std::string before = Everything();
    for (const Case& c : cases) {
        const ImportReport report = Load(c.kind, c.text);
        EXPECT_EQ(Where(report), c.where) << c.name << "\n" << report.Text();
        EXPECT_EQ(Everything(), before) << c.name;
    }
}

// The store is left empty here, so a count of 0 at the end shows that nothing was kept.
TEST_F(Import, AFileOfTwoKindsIsOneTransaction) {
    // Good products, then stock with one bad row: the products are not kept.
    const ImportReport report = Load(
        {{"products", "p.csv", "code,description\nNEW1,New product\n"},
         {"plants", "plants.csv", "code,name\nSITE,My site\n"},
         {"stock", "s.csv", "plant,location,product,size,grade,quantity\nSITE,X,NEW1,M,A,1\n"}});
    EXPECT_FALSE(report.ok());
    // SITE and NEW1 exist only in the other files of this load, yet they bring no problem: the
    // stock rows see what was loaded before them in the same transaction, although all of it is
    // undone in the end.
    EXPECT_EQ(report.problems.size(), 3u) << report.Text(); // location, size, grade
    EXPECT_EQ(report.problems[0].file, "s.csv");
    EXPECT_EQ(Scalar("SELECT count(*) FROM products"), 0);
    EXPECT_EQ(Scalar("SELECT count(*) FROM plants"), 0);
}

TEST_F(Import, EveryProblemOfEveryFileIsReportedInOneRunUpToACap) {
    Fill();
    // A bad location row, then stock whose own header is bad and a file of
    // more bad rows than are kept.
    std::string many = "code,description\n";
    for (int i = 0; i < 1500; ++i) {
        // The leading blank makes the code bad, so each of the 1500 rows adds one problem.
        many += " P" + std::to_string(i) + ",x\n";
    }
    const ImportReport report = Load(
        {{"locations", "locations.csv", "plant,scan_code,stockroom,area\nDEMO,A-09-01,MAIN,Z\n"},
         {"stock", "stock.csv", "plant,location,product,size,grade,colour\nDEMO,A,B,C,D,1\n"},
         {"products", "products.csv", many}});
    std::vector<std::string> files;
    for (const ImportProblem& problem : report.problems) {
        // Adds a name when the file changes from one problem to the next, so the list shows the
        // order in which the files were worked through and would show a file twice if its problems
        // were split up.
        if (files.empty() || files.back() != problem.file) {
            files.push_back(problem.file);
        }
    }
    // Products are checked before stock although stock was named first. They alone use up the
    // places left after the location's problem, so the two problems of stock.csv are counted but
    // not kept.
    EXPECT_EQ(files, (std::vector<std::string>{"locations.csv", "products.csv"}));
    EXPECT_EQ(report.problems.size(), ImportReport::kKeptProblems);
    // 1 location, 1500 products, an unknown and a missing column of stock:
    // the files after the first bad one are checked as well.
    EXPECT_EQ(report.ProblemCount(), 1503u);
    // Of 1503 problems 1000 are kept, which leaves the 503 named in the text. The stock row itself
    // adds none, though its values are bad too: with a bad header the rows below it are not
    // checked.
    const std::string text = report.Text();
    EXPECT_NE(text.find("\nand 503 more problems\nnothing was changed\n"), std::string::npos)
        << text.substr(text.size() - 200);
}

TEST_F(Import, APickListAHandheldHasTakenIsNoLongerChanged) {
    Fill();
    {
        auto db = store.Acquire();
        // Sets the lists by hand to the two later stages: 20 is the status of the half-picked list
        // in the next test, 30 the one it has when finished.
        db->Execute("UPDATE pick_lists SET status = 20, device_id = 5087 WHERE number = 5001;"
                    "UPDATE pick_lists SET status = 30, device_id = 5087 WHERE number = 5002;");
    }
    const std::string lines = Export("pick-lines");
    // Loading the lists as they are is fine; changing a taken one is not.
    EXPECT_TRUE(Load("pick-lines", lines).ok());
    const ImportReport report =
        Load("pick-lines", "plant,list,sequence,location,product,size,grade,quantity\n"
                           "DEMO,5001,10,A-01-01,JKT100,M,A,5\n"
                           "DEMO,5002,99,A-01-01,JKT100,M,A,1\n"
                           "DEMO,5003,40,B-01-02,BTS200,42,A,1\n");
    // A changed line of 5001 and a new line of 5002 are both refused, at the list and not at the
    // quantity or sequence. The row for 5003 has no problem of its own but is dropped with the
    // others, as the unchanged export shows.
    EXPECT_EQ(Where(report), (std::vector<std::string>{"2:list", "3:list"})) << report.Text();
    EXPECT_EQ(Export("pick-lines"), lines);
    // The list's own row is protected too: giving 5001 another device is refused at its number.
    const ImportReport device =
        Load("pick-lists", "plant,number,stockroom,area,device\nDEMO,5001,MAIN,A,HH02\n");
    EXPECT_EQ(Where(device), std::vector<std::string>{"2:number"});
}

TEST_F(Import, AHalfPickedListCarriedToANewFileIsFinishedThereWithTheStockExact) {
    Fill();
    const DeviceCredentials hh03{"DEMO", "HH03", 5089};
    // List 5004: 20 gloves at S-01-02 (60 there), 2 boots at S-01-03 (7 there).
    const PickListAnswer list = store.TakePickList(
        hh03,
        PickListRequest{Scalar("SELECT id FROM stockrooms WHERE code = 'SPARE'"), std::nullopt});
    ASSERT_EQ(list.PLNR, 5004);
    PickLineAnswer answer = store.PickLine(hh03, PickLineRequest{list.PLID, std::nullopt}, nullptr);
    ASSERT_TRUE(answer.line);
    ASSERT_EQ(answer.line->PS, 10);
    answer = store.PickLine(hh03, PickLineRequest{list.PLID, PickedLine{10, answer.line->SLID, 20}},
                            nullptr);
    ASSERT_TRUE(answer.line);
    ASSERT_EQ(answer.line->PS, 20);

    TempFolder other;
    SqliteStore copy((other.path() / "copy.db").string());
    {
        auto db = copy.Acquire();
        const ImportReport report = WarehouseImporter::Import(*db, ExportedFiles());
        ASSERT_TRUE(report.ok()) << report.Text();
    }
    const auto scalar = [&](const std::string& sql) {
        auto db = copy.Acquire();
        auto query = db->Prepare(sql);
        return query.Step() ? query.Int(0) : -1;
    };
    const std::string stockAt = "SELECT sl.quantity FROM stock_lines sl JOIN locations l ON l.id "
                                "= sl.location_id WHERE l.scan_code = ";
    // The exported stock of 40 already lacks the 20 picked gloves. The importer must not take them
    // off once more for the picked line, which would leave 20.
    EXPECT_EQ(scalar(stockAt + "'S-01-02'"), 40);
    EXPECT_EQ(scalar("SELECT status FROM pick_lists WHERE number = 5004"), 20);
    // The handheld goes on with the list it holds, at the line it had reached
    // (under the device number the new file gave it, which its settings tell).
    const DeviceCredentials there{"DEMO", "HH03",
                                  scalar("SELECT id FROM devices WHERE code = 'HH03'")};
    // Looks up the stockroom in the copy, because ids of the first store need not hold there. Used
    // twice: to go on with the list, and at the end to show that there is nothing left to take.
    const auto pickThere = [&] {
        auto db = copy.Acquire();
        auto query = db->Prepare("SELECT id FROM stockrooms WHERE code = 'SPARE'");
        query.Step();
        return copy.TakePickList(there, PickListRequest{query.Int(0), std::nullopt});
    };
    const PickListAnswer again = pickThere();
    ASSERT_EQ(again.PLNR, 5004);
    answer = copy.PickLine(there, PickLineRequest{again.PLID, std::nullopt}, nullptr);
    ASSERT_TRUE(answer.line);
    ASSERT_EQ(answer.line->PS, 20);
    answer = copy.PickLine(there, PickLineRequest{again.PLID, PickedLine{20, answer.line->SLID, 2}},
                           nullptr);
    // With the last open line reported there is no next one, and the answer carries the finished
    // status instead.
    EXPECT_FALSE(answer.line);
    EXPECT_EQ(answer.statusCode, 30);
    EXPECT_EQ(scalar(stockAt + "'S-01-02'"), 40);
    EXPECT_EQ(scalar(stockAt + "'S-01-03'"), 5);
    // The 20 picked before the move and the 2 picked after it are both on record, while the stock
    // fell by just 2 in the copy: the boots from 7 to 5.
    EXPECT_EQ(scalar("SELECT sum(quantity_picked) FROM pick_lines pl JOIN pick_lists l ON l.id = "
                     "pl.pick_list_id WHERE l.number = 5004"),
              22);
    // Finished there, it is not handed out again.
    EXPECT_THROW(pickThere(), ServiceError);
    EXPECT_EQ(InvariantViolations(copy), std::vector<std::string>{});

    // A list's progress is checked like any value; a known list keeps the
    // progress its handhelds made whatever a file says.
    struct Case {
        const char* name;
        std::vector<ImportFile> files;
        std::vector<std::string> where;
    };
    const std::string lines = "plant,list,sequence,location,product,size,grade,quantity,picked,"
                              "done\n";
    const std::vector<Case> cases = {
        {"status and device",
         {{"pick-lists", "l.csv",
           "plant,number,stockroom,area,device,status\nDEMO,6001,SPARE,,,15\n"
           "DEMO,6002,SPARE,,,20\nDEMO,6003,SPARE,,HH03,20\n"}},
         {"2:status", "3:device"}},
        {"picked and done",
         {{"pick-lists", "l.csv", "plant,number,stockroom,status\nDEMO,6001,SPARE,30\n"},
          {"pick-lines", "p.csv",
           lines + "DEMO,6001,10,S-01-02,GLV400,STD,B,5,,1\nDEMO,6001,20,S-01-02,GLV400,STD,B,5,"
                   "3,0\nDEMO,6001,30,S-01-02,GLV400,STD,B,5,6,1\nDEMO,6001,40,S-01-02,GLV400,"
                   "STD,B,5,,0\nDEMO,6001,50,S-01-02,GLV400,STD,B,5,5,1\n"}},
         {"2:picked", "3:done", "4:picked", "5:done"}},
    };
    for (const Case& c : cases) {
        const ImportReport report = Load(c.files);
        EXPECT_EQ(Where(report), c.where) << c.name << "\n" << report.Text();
    }
    const std::string before = Everything();
    // In this store list 5004 is at status 20 with 20 gloves picked. The file claims 10 and an
    // open line, and is accepted without a problem, but the progress stays as it was.
    const ImportReport reopen = Load(
        {{"pick-lists", "l.csv", "plant,number,stockroom,device,status\nDEMO,5004,SPARE,HH03,10\n"},
         {"pick-lines", "p.csv", lines + "DEMO,5004,10,S-01-02,GLV400,STD,B,20,,0\n"}});
    ASSERT_TRUE(reopen.ok()) << reopen.Text();
    EXPECT_EQ(Everything(), before);
}

TEST_F(Import, FormulasInTextAreGuardedOnExportAndReadBackUnchanged) {
    Fill();
    // Two kinds of escaping meet here: \" is for the compiler, and the doubled quotes are for the
    // CSV reader, which turns each pair into one.
    ASSERT_TRUE(Load("products", "code,description\nEVIL,\"" +
                                     std::string("=HYPERLINK(\"\"http://evil\"\",\"\"click\"\")") +
                                     "\"\n")
                    .ok());
    const std::string exported = Export("products");
    // The apostrophe must be the first character inside the quotes, because a spreadsheet drops
    // the quotes before it looks at the cell.
    EXPECT_NE(exported.find("EVIL,\"'=HYPERLINK("), std::string::npos) << exported;
    EXPECT_EQ(exported.find(",=HYPERLINK"), std::string::npos);
    EXPECT_TRUE(Load("products", exported).ok());
    // The database holds the text without the apostrophe, also after the guarded export was loaded
    // again: the guard exists in the file and not in the stored value.
    EXPECT_EQ(Scalar("SELECT count(*) FROM products WHERE code = 'EVIL' AND description = '" +
                     std::string("=HYPERLINK(\"http://evil\",\"click\")") + "'"),
              1);
}

} // namespace
} // namespace harvo::server::testing
