// harvo-server: the warehouse service of the Harvo handheld client.
#include <csignal>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <stdlib.h>

#include "server/admin/admin_server.h"
#include "server/admin/site_command.h"
#include "server/engines/postgres/postgres_store.h"
#include "server/engines/sqlite/sqlite_store.h"
#include "server/exchange/demo_warehouse.h"
#include "server/exchange/warehouse_copy.h"
#include "server/http/harvo_server.h"
#include "server/http/server_options.h"
#include "server/service/device_sightings.h"
#include "server/sheet/barcode_sheet.h"
#include "wire/service_constants.h"

// The packages carry the build's project version; the devices see the one in
// every service header. They are one number.
static_assert(std::string_view(HARVO_VERSION) == harvo::wire::kApplicationVersion);
namespace {

using namespace harvo::server;

// The sheet of a PostgreSQL warehouse: a snapshot of it in a temporary SQLite
// file, read like any warehouse file and removed afterwards.
bool WritePostgresSheet(PostgresStore& store, const std::string& out, std::string& error) {
    namespace fs = std::filesystem;
    char pattern[] = "/tmp/harvo-sheet-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        error = "cannot make a temporary folder for the sheet";
        return false;
    }
    const fs::path folder = pattern;
    bool written = false;
    try {
        const fs::path snapshot = folder / "warehouse.db";
        {
            SqliteStore copy(snapshot.string());
            auto db = copy.Acquire();
            WarehouseCopy::ToSqlite(store, *db);
        }
        written = WriteBarcodeSheet(snapshot, out, error);
    } catch (...) {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
        throw;
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return written;
}

// Serves the PostgreSQL warehouse at `url` until stopped. The URL's password
// never reaches a message.
int ServePostgres(const ServerOptions& options, const SiteCommand& site) {
    const std::string shown = PostgresStore::Redacted(options.databasePath);
    if (site.adminHost) {
        std::cerr << "harvo-server: the supervisor's page (--admin) needs a SQLite warehouse\n";
        return 2;
    }
    const std::size_t connections = options.sheetPath.empty() ? 2 * options.threads + 1 : 1;
    std::unique_ptr<PostgresStore> store;
    try {
        store = std::make_unique<PostgresStore>(options.databasePath, connections);
    } catch (const pqxx::failure&) {
        // libpq's own message may quote the connection string.
        std::cerr << "harvo-server: cannot open the PostgreSQL warehouse " << shown << "\n";
        return 1;
    }
    if (options.demo && store->created()) {
        DemoWarehouse::Fill(*store);
        if (options.sheetPath.empty()) {
            std::cerr << "harvo-server: filled " << shown << " with the demo warehouse\n";
        }
    }
    if (!options.sheetPath.empty()) {
        std::string error;
        if (!WritePostgresSheet(*store, options.sheetPath, error)) {
            std::cerr << "harvo-server: " << error << "\n";
            return 1;
        }
        return 0;
    }
    store->MarkOpenDeliveriesLost();
    DeviceSightings sightings(*store);
    HarvoServer server(options, sightings, std::cerr);
    server.HandleStopSignals();
    std::cout << "listening on " << server.address() << std::endl;
    server.Run(StopSignals::Handle);
    std::cerr << "harvo-server: stopped\n";
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    using namespace harvo::server;
    // The first line may go to a pipe or FIFO whose reader leaves after it;
    // a later write there must not end the service.
    std::signal(SIGPIPE, SIG_IGN);
    ServerOptions options;
    SiteCommand site;
    std::vector<std::string> arguments(argv + 1, argv + argc);
    auto problem = SiteCommand::Extract(arguments, site);
    if (!problem) {
        problem = ServerOptions::Parse(arguments, options);
    }
    if (problem) {
        if (*problem == "help") {
            std::cout << ServerOptions::Usage() << SiteCommand::Usage();
            return 0;
        }
        if (*problem == "version") {
            std::cout << "harvo-server " << harvo::wire::kApplicationVersion << "\n";
            return 0;
        }
        std::cerr << "harvo-server: " << *problem << "\n"
                  << ServerOptions::Usage() << SiteCommand::Usage();
        return 2;
    }
    try {
        if (PostgresStore::IsUrl(options.databasePath)) {
            if (site.action != SiteCommand::Action::Serve) {
                std::cerr << "harvo-server: importing, exporting and the page's password need "
                             "a SQLite warehouse file\n";
                return 2;
            }
            return ServePostgres(options, site);
        }
        if (site.action != SiteCommand::Action::Serve) {
            return site.Run(options.databasePath, options.demo, std::cout, std::cerr);
        }
        if (!options.sheetPath.empty()) {
            // The sheet is read from the file, never creating one, so it can
            // be printed while another harvo-server serves the same file.
            if (options.demo) {
                SqliteStore store(options.databasePath);
                if (store.created()) {
                    auto db = store.Acquire();
                    DemoWarehouse::Fill(*db);
                }
            }
            std::string error;
            if (!WriteBarcodeSheet(options.databasePath, options.sheetPath, error)) {
                std::cerr << "harvo-server: " << error << "\n";
                return 1;
            }
            return 0;
        }
        SqliteStore store(options.databasePath);
        if (options.demo && store.created()) {
            auto db = store.Acquire();
            DemoWarehouse::Fill(*db);
            std::cerr << "harvo-server: filled " << options.databasePath
                      << " with the demo warehouse\n";
        }
        store.MarkOpenDeliveriesLost();
        DeviceSightings sightings(store);
        HarvoServer server(options, sightings, std::cerr);
        std::unique_ptr<AdminServer> admin;
        if (site.adminHost) {
            admin = std::make_unique<AdminServer>(
                AdminServer::Settings{*site.adminHost, site.adminPort, site.adminBehindTls}, store,
                AdminPassword::ForDatabase(options.databasePath), std::cerr);
        }
        // Scripts and tests read the bound address (port 0 picks one) from
        // this first line, and the page's from the second when it is served;
        // a stop signal sent on seeing it ends the service cleanly.
        server.HandleStopSignals();
        std::cout << "listening on " << server.address() << std::endl;
        if (admin) {
            std::cout << "admin on " << admin->address() << std::endl;
            admin->Start();
        }
        server.Run(StopSignals::Handle);
        if (admin) {
            admin->Stop();
        }
        std::cerr << "harvo-server: stopped\n";
    } catch (const std::exception& error) {
        std::cerr << "harvo-server: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
