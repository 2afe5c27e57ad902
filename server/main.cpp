// harvo-server: the warehouse service of the Harvo handheld client.
#include <csignal>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "server/barcode_sheet.h"
#include "server/demo_warehouse.h"
#include "server/harvo_server.h"
#include "server/server_options.h"
#include "server/sqlite_store.h"

int main(int argc, char** argv) {
    using namespace harvo::server;
    // The first line may go to a pipe or FIFO whose reader leaves after it;
    // a later write there must not end the service.
    std::signal(SIGPIPE, SIG_IGN);
    ServerOptions options;
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (const auto problem = ServerOptions::Parse(arguments, options)) {
        if (*problem == "help") {
            std::cout << ServerOptions::Usage();
            return 0;
        }
        if (*problem == "version") {
            std::cout << "harvo-server " HARVO_VERSION "\n";
            return 0;
        }
        std::cerr << "harvo-server: " << *problem << "\n" << ServerOptions::Usage();
        return 2;
    }
    try {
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
        HarvoServer server(options, store, std::cerr);
        // Scripts and tests read the bound address (port 0 picks one) from
        // this first line.
        std::cout << "listening on " << server.address() << std::endl;
        server.Run(StopSignals::Handle);
        std::cerr << "harvo-server: stopped\n";
    } catch (const std::exception& error) {
        std::cerr << "harvo-server: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
