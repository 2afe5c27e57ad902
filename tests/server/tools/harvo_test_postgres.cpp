// harvo-test-postgres [--fast] [--log FILE] [DATABASE...]
// Starts a PostgreSQL cluster of its own on 127.0.0.1 (see PostgresInstance),
// makes each DATABASE (default "harvo") owned by the role harvo and prints its
// postgresql:// URL, one a line. It stops the cluster and removes its folder
// when standard input ends or on SIGINT or SIGTERM.
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstring>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "postgres_instance.h"

int main(int argc, char** argv) {
    using harvo::server::testing::PostgresInstance;
    PostgresInstance::Options options;
    std::vector<std::string> databases;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--fast") {
            options.durable = false;
        } else if (argument == "--log" && i + 1 < argc) {
            options.logFile = argv[++i];
        } else if (!argument.empty() && argument[0] == '-') {
            std::cerr << "usage: harvo-test-postgres [--fast] [--log FILE] [DATABASE...]\n";
            return 2;
        } else {
            databases.push_back(argument);
        }
    }
    if (databases.empty()) {
        databases.push_back("harvo");
    }
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
    const int signals = signalfd(-1, &stopSignals, SFD_CLOEXEC);
    try {
        PostgresInstance instance(options);
        for (const std::string& name : databases) {
            std::cout << instance.CreateDatabase(name) << '\n';
        }
        std::cout.flush();
        pollfd waits[2] = {{STDIN_FILENO, POLLIN, 0}, {signals, POLLIN, 0}};
        for (;;) {
            if (poll(waits, 2, -1) < 0) {
                continue;
            }
            if (waits[1].revents != 0) {
                break;
            }
            if (waits[0].revents != 0) {
                char buffer[256];
                if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
                    break;
                }
            }
        }
    } catch (const std::exception& error) {
        std::cerr << "harvo-test-postgres: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
