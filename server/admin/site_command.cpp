/*
 * Runs the command-line side of the warehouse: CSV import and export, setting the admin password,
 * and reading the options for the supervisor's page. Extract comes first and takes its own words
 * out of the arguments, leaving the rest to the caller; Run then carries out the chosen action and
 * returns the exit code. Run relies on the kind and path that Extract has checked and filled in.
 * An import reads its files before it opens the database, and takes away a database it has newly
 * created if the import fails.
 */
#include "server/admin/site_command.h"

#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string_view>

#include "server/admin/admin_password.h"
#include "server/engines/sqlite/sqlite_store.h"
#include "server/exchange/csv_kinds.h"
#include "server/exchange/demo_warehouse.h"
#include "server/exchange/warehouse_exporter.h"
#include "server/exchange/warehouse_importer.h"
#include "wire/terminal_password.h"

namespace harvo::server {

namespace {

namespace fs = std::filesystem;

// Larger files are refused rather than read into memory.
constexpr std::uintmax_t kMaxImportFile = 256u * 1024 * 1024;

// Splits at the last colon, so an IPv6 host may contain colons itself: [::1]:8080 gives the host
// ::1 and the port 8080. An empty host is refused, with or without brackets. The host is assigned
// only on success, but the port may already be overwritten when false is returned.
bool ParseAddress(std::string_view text, std::string& host, std::uint16_t& port) {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0) {
        return false;
    }
    std::string_view hostText = text.substr(0, colon);
    if (hostText.size() >= 2 && hostText.front() == '[' && hostText.back() == ']') {
        hostText = hostText.substr(1, hostText.size() - 2);
    }
    const std::string_view portText = text.substr(colon + 1);
    // Parsing straight into 16 bits refuses 65536 as out of range. The end pointer must reach the
    // end of the text, or 80x would pass as 80.
    const auto parsed = std::from_chars(portText.data(), portText.data() + portText.size(), port);
    if (portText.empty() || parsed.ec != std::errc() ||
        parsed.ptr != portText.data() + portText.size() || hostText.empty()) {
        return false;
    }
    host = std::string(hostText);
    return true;
}

// With importOnly the list leaves out kinds that can only be exported, so an error message names
// just what the command accepts.
std::string KindNames(bool importOnly) {
    std::string names;
    for (const CsvKind& kind : CsvKinds()) {
        if (importOnly && !kind.importable) {
            continue;
        }
        names += names.empty() ? "" : ", ";
        names += kind.name;
    }
    return names;
}

// A database file and the files SQLite keeps beside it.
void RemoveDatabase(const std::string& path) {
    // Not all of these files need exist, and the caller is already reporting a failure, so errors
    // while removing are ignored. The database must be closed before this is called.
    std::error_code ignored;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        fs::remove(path + suffix, ignored);
    }
}

bool ReadFile(const fs::path& path, std::string& text, std::string& problem) {
    std::error_code ec;
    // The size is asked before the file is opened, so one above the limit is never loaded. This
    // also catches a missing file and gives the system's reason for it.
    const auto size = fs::file_size(path, ec);
    if (ec) {
        problem = "cannot read " + path.string() + ": " + ec.message();
        return false;
    }
    if (size > kMaxImportFile) {
        problem = path.string() + " is larger than 256 MiB";
        return false;
    }
    // Binary mode passes the bytes on unchanged. An empty file is no error here: only the buffer's
    // own state fails when nothing is copied, while the check below looks at the input stream.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (!in && !in.eof()) {
        problem = "cannot read " + path.string();
        return false;
    }
    text = buffer.str();
    return true;
}

// Needs no open database, only its path, from which AdminPassword finds its file. Each outcome
// other than Stored returns 1 with its own message.
int SetAdminPassword(const std::string& databasePath, std::ostream& out, std::ostream& err) {
    const AdminPassword password = AdminPassword::ForDatabase(databasePath);
    std::string problem;
    auto entry = wire::TerminalPassword::ReadTwice(STDIN_FILENO, "admin password", problem);
    if (!entry) {
        err << "harvo-server: " << problem << "; nothing was changed.\n";
        return 1;
    }
    const auto result = password.Store(*entry);
    // Overwrites the typed password before any outcome is reported, so each of the returns below
    // comes after it.
    std::fill(entry->begin(), entry->end(), '\0');
    switch (result) {
    case AdminPassword::StoreResult::Stored:
        out << "The admin password is set (" << password.file().string() << ").\n";
        return 0;
    case AdminPassword::StoreResult::TooShort:
        err << "harvo-server: the admin password needs at least " << AdminPassword::kMinimumLength
            << " characters; nothing was changed.\n";
        return 1;
    case AdminPassword::StoreResult::ControlCharacter:
        err << "harvo-server: the admin password must not contain control characters; nothing "
               "was changed.\n";
        return 1;
    case AdminPassword::StoreResult::HashFailed:
        err << "harvo-server: not enough memory to hash the password; nothing was changed.\n";
        return 1;
    case AdminPassword::StoreResult::NotWritten:
        err << "harvo-server: cannot write " << password.file().string()
            << "; nothing was changed.\n";
        return 1;
    }
    return 1;
}

} // namespace

// Returns an error text, or nullopt when all went well. On an error the arguments are left as they
// were, though the command may be partly filled. If several actions are given, the last one wins.
std::optional<std::string> SiteCommand::Extract(std::vector<std::string>& arguments,
                                                SiteCommand& command) {
    std::vector<std::string> rest;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        // The reference stays on this word while i moves on to its values, so the messages below
        // can still name it.
        const std::string& argument = arguments[i];
        if (argument == "--set-admin-password") {
            command.action = Action::SetAdminPassword;
        } else if (argument == "--admin-behind-tls") {
            command.adminBehindTls = true;
        } else if (argument == "--admin") {
            if (i + 1 >= arguments.size()) {
                return std::string("missing value after --admin");
            }
            std::string host;
            if (!ParseAddress(arguments[++i], host, command.adminPort)) {
                return "invalid value for --admin: " + arguments[i];
            }
            command.adminHost = host;
        } else if (argument == "import" || argument == "export") {
            const bool import = argument == "import";
            if (i + 1 >= arguments.size()) {
                return argument + " needs " +
                       (import ? "a kind and a file: import KIND FILE.csv" : "a kind: export KIND");
            }
            command.action = import ? Action::Import : Action::Export;
            command.kind = arguments[++i];
            const CsvKind* kind = FindCsvKind(command.kind);
            // The word all is no kind and is let through before the lookup counts. An export takes
            // any known kind, an import only an importable one. Run depends on this check when it
            // uses the result of Export without testing it.
            if (command.kind != "all" && (kind == nullptr || (import && !kind->importable))) {
                return "unknown kind " + command.kind + "; one of: all, " + KindNames(import);
            }
            // Exporting a single kind writes to standard output and so takes no path. The other
            // three forms need one: a file for a single import, a folder for all.
            if (import || command.kind == "all") {
                if (i + 1 >= arguments.size()) {
                    return argument + " " + command.kind + " needs a " +
                           (command.kind == "all" ? "folder" : "file");
                }
                command.path = arguments[++i];
            }
        } else {
            // Words not known here keep their order and are left for the caller to judge.
            rest.push_back(argument);
        }
    }
    arguments = std::move(rest);
    return std::nullopt;
}

std::string SiteCommand::Usage() {
    std::string kinds;
    std::string line = "   ";
    for (const CsvKind& kind : CsvKinds()) {
        // Wraps the list of kinds. With 60 characters in the line, a name of 16 still fits, as 60
        // + 16 + 2 = 78, but one of 17 starts a new line.
        if (line.size() + kind.name.size() + 2 > 78) {
            kinds += line + "\n";
            line = "   ";
        }
        line += " " + std::string(kind.name);
    }
    kinds += line + "\n";
    return "\n"
           "The warehouse of record:\n"
           "  harvo-server --db FILE import KIND FILE.csv | import all FOLDER\n"
           "  harvo-server --db FILE [--demo] export KIND | export all FOLDER\n"
           "  harvo-server --db FILE --set-admin-password\n"
           "  harvo-server --db FILE ... --admin HOST:PORT [--admin-behind-tls]\n"
           "\n"
           "  import           load one CSV file of a kind, or FOLDER/KIND.csv of every kind\n"
           "                   there; one transaction: a bad row changes nothing\n"
           "  export           write a kind as CSV to standard output, or every kind to\n"
           "                   FOLDER/KIND.csv\n"
           "  --set-admin-password  set the supervisor page's password (asked twice)\n"
           "  --admin H:P      also serve the supervisor's page on this address (off\n"
           "                   unless given; needs the admin password)\n"
           "  --admin-behind-tls  the page is reached through a TLS proxy: its session\n"
           "                   cookie is marked Secure\n"
           "\n"
           "  Kinds:\n" +
           kinds;
}

// Returns 0 on success and 1 for a failure it has reported on err. Exceptions from the store or
// the import pass through to the caller. Any action other than the password and the export is
// handled as an import.
int SiteCommand::Run(const std::string& databasePath, bool demo, std::ostream& out,
                     std::ostream& err) const {
    if (action == Action::SetAdminPassword) {
        return SetAdminPassword(databasePath, out, err);
    }
    // Opening the store can create the database, so without this check a mistyped path would
    // export an empty warehouse and leave a new file behind. With demo a new database is wanted.
    if (action == Action::Export && !demo && !fs::exists(databasePath)) {
        err << "harvo-server: " << databasePath << " does not exist\n";
        return 1;
    }
    if (action == Action::Export) {
        SqliteStore store(databasePath);
        auto db = store.Acquire();
        // Demo data goes only into a database created by this very call, so an existing warehouse
        // is not mixed with it.
        if (demo && store.created()) {
            DemoWarehouse::Fill(*db);
        }
        if (kind != "all") {
            out << *WarehouseExporter::Export(*db, kind);
            // Flushed before the test, so that a full disk or a closed pipe shows in the exit
            // code.
            out.flush();
            return out ? 0 : 1;
        }
        std::error_code ec;
        // The error is not looked at: if the folder cannot be made, opening the first file in it
        // fails and is reported with its name.
        fs::create_directories(path, ec);
        for (const CsvKind& each : CsvKinds()) {
            const fs::path file = fs::path(path) / (std::string(each.name) + ".csv");
            std::ofstream stream(file, std::ios::binary | std::ios::trunc);
            stream << *WarehouseExporter::Export(*db, each.name);
            // Closing writes out what is still buffered, so the stream is tested only afterwards.
            // Files written before a failing one stay in the folder.
            stream.close();
            if (!stream) {
                err << "harvo-server: cannot write " << file.string() << "\n";
                return 1;
            }
        }
        out << "wrote " << CsvKinds().size() << " files to " << path << "\n";
        return 0;
    }
    std::vector<ImportFile> files;
    std::string problem;
    if (kind == "all") {
        for (const CsvKind& each : CsvKinds()) {
            const fs::path file = fs::path(path) / (std::string(each.name) + ".csv");
            // A folder need not hold every kind. Files of export-only kinds are passed over, so a
            // folder written by export all can be imported again as it is.
            if (!each.importable || !fs::exists(file)) {
                continue;
            }
            ImportFile loaded{std::string(each.name), file.string(), {}};
            if (!ReadFile(file, loaded.text, problem)) {
                err << "harvo-server: " << problem << "\n";
                return 1;
            }
            files.push_back(std::move(loaded));
        }
        if (files.empty()) {
            err << "harvo-server: " << path << " holds no file KIND.csv of a known kind\n";
            return 1;
        }
    } else {
        ImportFile loaded{kind, path, {}};
        if (!ReadFile(path, loaded.text, problem)) {
            err << "harvo-server: " << problem << "\n";
            return 1;
        }
        files.push_back(std::move(loaded));
    }
    // The files are read before the database is opened, so a file that
    // cannot be read leaves no new database behind; nor does a failed import.
    const bool existed = fs::exists(databasePath);
    ImportReport report;
    try {
        SqliteStore store(databasePath);
        auto db = store.Acquire();
        if (demo && store.created()) {
            DemoWarehouse::Fill(*db);
        }
        report = WarehouseImporter::Import(*db, files);
    } catch (...) {
        // A full disk, say: the store is closed by now.
        if (!existed) {
            // The store and its connection were declared inside the try, so leaving it has
            // destroyed them. A database that was there before is kept.
            RemoveDatabase(databasePath);
        }
        throw;
    }
    // Problems in the rows arrive in the report, not as an exception. The try block has ended and
    // closed the store, so a new database can be removed here too.
    if (!report.ok()) {
        err << report.Text();
        if (!existed) {
            RemoveDatabase(databasePath);
            err << "harvo-server: removed the new database " << databasePath << "\n";
        }
        return 1;
    }
    out << report.Text();
    return 0;
}

} // namespace harvo::server
