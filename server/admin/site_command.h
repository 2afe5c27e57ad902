#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace harvo::server {

// The commands that make harvo-server a warehouse of record, beside serving:
// `import KIND FILE.csv` (or `import all FOLDER`), `export KIND` (or
// `export all FOLDER`), `--set-admin-password`, and `--admin HOST:PORT`, the
// address of the supervisor's page. They are taken out of the command line
// before the service's own options are read.
struct SiteCommand {
    enum class Action { Serve, Import, Export, SetAdminPassword };
    Action action = Action::Serve;
    std::string kind;
    // The file or folder to import from, or the folder to export all kinds to.
    std::string path;
    std::optional<std::string> adminHost;
    std::uint16_t adminPort = 0;
    // --admin-behind-tls: the page is reached through a TLS proxy, so its
    // cookies are marked Secure.
    bool adminBehindTls = false;

    // Removes the arguments it knows from `arguments`; an error text when
    // they are wrong.
    static std::optional<std::string> Extract(std::vector<std::string>& arguments,
                                              SiteCommand& command);
    static std::string Usage();

    // Runs an import, export or password command on the database; the exit
    // status. Problems go to `err`, an export of one kind to `out`.
    int Run(const std::string& databasePath, bool demo, std::ostream& out, std::ostream& err) const;
};

} // namespace harvo::server
