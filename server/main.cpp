// harvo-server: the warehouse service of the Harvo handheld client.
#include <csignal>
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "server/admin_server.h"
#include "server/barcode_sheet.h"
#include "server/demo_warehouse.h"
#include "server/device_sightings.h"
#include "server/harvo_server.h"
#include "server/server_options.h"
#include "server/site_command.h"
#include "server/sqlite_store.h"
#include "wire/service_constants.h"

// The packages carry the build's project version; the devices see the one in
// every service header. They are one number.
static_assert(std::string_view(HARVO_VERSION) == harvo::wire::kApplicationVersion);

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
            admin = std::make_unique<AdminServer>(*site.adminHost, site.adminPort, store,
                                                  AdminPassword::ForDatabase(options.databasePath),
                                                  std::cerr);
        }
        // Scripts and tests read the bound address (port 0 picks one) from
        // this first line, and the page's from the second when it is served.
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
