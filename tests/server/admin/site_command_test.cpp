// The warehouse-of-record commands of the harvo-server executable: import and
// export with their exit status and report, the admin password, and the page
// that does not start without it.
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "child_server.h"
#include "test_server.h"

namespace harvo::server::testing {
namespace {

namespace fs = std::filesystem;

// Result of one finished run. The status stays -1 unless the run ended by a normal exit, so it
// can't be mistaken for one of the exit codes 0, 1 and 2 that the tests expect.
struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// Reads the whole file as bytes. A file that can't be opened gives an empty string, not an error,
// so a test that searches the text for something absent needs another check that the file is
// there.
std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs harvo-server with the arguments (test paths only, no quotes in them)
// and the text as its standard input.
Outcome Server(const TempFolder& folder, const std::string& arguments,
               const std::string& input = {}) {
    // The files stdin, out and err have the same names on each call in a folder, so a run
    // overwrites those of the run before. The Outcome holds copies of the texts and stays valid
    // after later calls.
    const fs::path in = folder.path() / "stdin";
    // The unnamed stream is closed at the end of this statement, so the input is fully written
    // before the shell opens it.
    std::ofstream(in, std::ios::binary) << input;
    const std::string command = "'" + ChildServer::Executable().string() + "' " + arguments +
                                " < '" + in.string() + "' > '" + (folder.path() / "out").string() +
                                "' 2> '" + (folder.path() / "err").string() + "'";
    // std::system gives a wait status, not the exit code, so it has to be unpacked before it can
    // be compared with 1 or 2.
    const int status = std::system(command.c_str());
    return Outcome{WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(folder.path() / "out"),
                   Slurp(folder.path() / "err")};
}

TEST(SiteCommand, AnImportAllOrNothingReportsBadRowsAndLoadsTheSameFilesOnlyOnce) {
    TempFolder folder;
    const std::string db = "--db '" + (folder.path() / "w.db").string() + "' ";
    // The demo database only supplies files to import. The imports go to w.db, which starts out
    // absent, so the first one has to add rows.
    const std::string demo = "--db '" + (folder.path() / "demo.db").string() + "' --demo ";
    const fs::path files = folder.path() / "site";
    // An assertion that ends the test, since the imports below read the files this export writes.
    ASSERT_EQ(Server(folder, demo + "export all '" + files.string() + "'").status, 0);

    const Outcome first = Server(folder, db + "import all '" + files.string() + "'");
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_NE(first.out.find(" added, 0 changed, 0 unchanged"), std::string::npos) << first.out;
    const Outcome again = Server(folder, db + "import all '" + files.string() + "'");
    EXPECT_EQ(again.status, 0);
    EXPECT_NE(again.out.find("0 added, 0 changed, "), std::string::npos) << again.out;

    std::ofstream(folder.path() / "bad.csv") << "plant,location,product,size,grade,quantity\n"
                                                "DEMO,A-01-01,JKT100,M,A,3\n"
                                                "DEMO,A-01-01,JKT100,M,A,-3\n";
    const std::string before = Server(folder, db + "export stock").out;
    const Outcome bad =
        Server(folder, db + "import stock '" + (folder.path() / "bad.csv").string() + "'");
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("bad.csv:3: column quantity: must not be negative"), std::string::npos)
        << bad.err;
    EXPECT_NE(bad.err.find("nothing was changed"), std::string::npos);
    EXPECT_EQ(Server(folder, db + "export stock").out, before);

    // A failed import into a new database leaves no database behind; one
    // that was there stays.
    const fs::path fresh = folder.path() / "fresh.db";
    const Outcome failed = Server(folder, "--db '" + fresh.string() + "' import stock '" +
                                              (folder.path() / "bad.csv").string() + "'");
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.err.find("removed the new database"), std::string::npos) << failed.err;
    // The empty suffix checks the database itself, the other two the files SQLite keeps beside it
    // in write-ahead mode.
    for (const char* suffix : {"", "-wal", "-shm"}) {
        EXPECT_FALSE(fs::exists(fresh.string() + suffix)) << suffix;
    }
    EXPECT_TRUE(fs::exists(folder.path() / "w.db"));
    // A source file that doesn't exist is a failed run as well: status 1, and again no database
    // left.
    EXPECT_EQ(Server(folder, "--db '" + fresh.string() + "' import stock none.csv").status, 1);
    EXPECT_FALSE(fs::exists(fresh));

    // Status 2 is for commands refused as written: an unknown table, one that can't be imported,
    // or no file named. Status 1 above is for a well-formed command that failed while running.
    EXPECT_EQ(Server(folder, db + "import nothing x.csv").status, 2);
    EXPECT_EQ(Server(folder, db + "import ledger x.csv").status, 2);
    EXPECT_EQ(Server(folder, db + "import stock").status, 2);
    // An export has nothing to read from a missing database, so it must fail and not create an
    // empty one.
    EXPECT_EQ(
        Server(folder, "--db '" + (folder.path() / "none.db").string() + "' export stock").status,
        1);
    EXPECT_FALSE(fs::exists(folder.path() / "none.db"));
}

TEST(SiteCommand, TheAdminPasswordIsSetTwiceAlikeAndThePageNeedsIt) {
    TempFolder folder;
    const fs::path database = folder.path() / "w.db";
    const std::string db = "--db '" + database.string() + "' ";
    // The hash lies beside the database, under its full name with a suffix added.
    const fs::path hash = folder.path() / "w.db.admin-password";
    // Without a password the page does not start, and says how to set one.
    const Outcome refused = Server(folder, db + "--demo --listen 127.0.0.1:0 --admin 127.0.0.1:0");
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("--set-admin-password"), std::string::npos) << refused.err;

    struct Case {
        const char* input;
        int status;
    };
    // Each input is what would be typed: the password and its repetition, one to a line. In the
    // last case both entries agree and have 16 characters, so the tab is all that sets it apart
    // from the password accepted below.
    const Case cases[] = {
        {"", 1},                                     // no input
        {"floor-supervisor\nfloor-superviser\n", 1}, // entries differ
        {"short\nshort\n", 1},                       // fewer than 8 characters
        {"floor\tsupervisor\nfloor\tsupervisor\n", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Server(folder, db + "--set-admin-password", c.input).status, c.status) << c.input;
        // Checked after each refusal and before any password is accepted, so a hash found here can
        // only come from a refused entry.
        EXPECT_FALSE(fs::exists(hash)) << c.input;
    }
    const Outcome set =
        Server(folder, db + "--set-admin-password", "floor-supervisor\nfloor-supervisor\n");
    EXPECT_EQ(set.status, 0) << set.err;
    struct stat info {};
    ASSERT_EQ(::stat(hash.c_str(), &info), 0);
    // The mask drops the file type bits from the mode. What remains must be read and write for the
    // owner and nothing for others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(Slurp(hash).find("floor-supervisor"), std::string::npos);
    // The prefix shared by the Argon2 variants in their encoded form, so the test doesn't depend
    // on which one is used.
    EXPECT_TRUE(Slurp(hash).starts_with("$argon2"));

    // The same options as in the refused start, now with the hash in place. Port 0 lets the system
    // pick a free port, so the expected line stops before the number.
    ChildServer child(
        {"--db", database.string(), "--demo", "--listen", "127.0.0.1:0", "--admin", "127.0.0.1:0"},
        folder.path() / "server.log");
    EXPECT_TRUE(child.firstLine().starts_with("listening on 127.0.0.1:"));
}

} // namespace
} // namespace harvo::server::testing
