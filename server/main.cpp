// harvo-server: the warehouse service of the Harvo handheld client.
#include <csignal>
#include <exception>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "server/demo_warehouse.h"
#include "server/harvo_server.h"
#include "server/scan_sheet.h"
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
        std::cerr << "harvo-server: " << *problem << "\n" << ServerOptions::Usage();
        return 2;
    }
    try {
        SqliteStore store(options.databasePath);
        if (options.demo && store.created()) {
            auto db = store.Acquire();
            DemoWarehouse::Fill(*db);
            std::cerr << "harvo-server: filled " << options.databasePath
                      << " with the demo warehouse\n";
        }
        if (!options.sheetPath.empty()) {
            std::ofstream sheet(options.sheetPath, std::ios::binary | std::ios::trunc);
            sheet << ScanSheet::Html(store);
            if (!sheet.flush()) {
                std::cerr << "harvo-server: cannot write " << options.sheetPath << "\n";
                return 1;
            }
            return 0;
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
