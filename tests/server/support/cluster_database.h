#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace harvo::server::testing {

// The one database several harvo-server instances share, as the tests and
// benchmarks of a site see it: what the instances get as --db, plain SQL for
// setting up and checking, and a restart where the engine runs as a server.
// Only constant SQL of the tests goes through Execute and Scalar.
class ClusterDatabase {
public:
    enum class Engine { Sqlite, Postgres };

    // A new, empty database with its files in `folder`.
    static std::unique_ptr<ClusterDatabase> Start(Engine engine,
                                                  const std::filesystem::path& folder);
    virtual ~ClusterDatabase() = default;

    virtual Engine engine() const = 0;
    virtual std::string Url() const = 0;
    // Stops the database server and starts it again on the same address.
    virtual bool CanRestart() const = 0;
    virtual void Restart() = 0;
    virtual void Execute(const std::string& sql) = 0;
    // The first column of every row.
    virtual std::vector<std::int64_t> Column(const std::string& sql) = 0;

    // The first column of the first row; 0 without rows.
    std::int64_t Scalar(const std::string& sql);
    // Fills the demo warehouse: `harvo-server --demo` started once and stopped.
    void FillDemo(const std::filesystem::path& scratch);
    // What must hold in any warehouse the service has touched: no negative
    // stock; per stock line the ledger adds up to its non-unique quantity and
    // to its unique items present; every unique item lies where its own
    // ledger rows say. One text per violation.
    std::vector<std::string> InvariantViolations();
};

} // namespace harvo::server::testing
