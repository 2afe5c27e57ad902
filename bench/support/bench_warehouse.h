#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

namespace harvo::server {
class HarvoServer;
class SqliteStore;
} // namespace harvo::server

namespace harvo::bench {

// The demo warehouse served by harvo-server on a loopback port of its own,
// in this process. With `pickLines` above zero, MAIN area A holds pick lists
// of one-piece lines that alternate between two locations, with stock enough
// for all of them: one list of that many lines, or with Lists::OneLineEach that
// many lists of one line each. With `anchorLines` above zero, the demo's
// second device HH02 has a list of its own in progress (kAnchorList) of that
// many lines like those of the long list, for another client to confirm.
class BenchWarehouse final {
public:
    enum class Lists { One, OneLineEach };
    explicit BenchWarehouse(int pickLines = 0, Lists lists = Lists::One, int anchorLines = 0);
    ~BenchWarehouse();
    BenchWarehouse(const BenchWarehouse&) = delete;
    BenchWarehouse& operator=(const BenchWarehouse&) = delete;

    std::uint16_t port() const { return m_port; }
    // The service address the handheld builds for the default web path.
    std::string url() const;
    const std::filesystem::path& folder() const { return m_folder; }

    // The location of pick line `n` (from 1) of the long list; every
    // one-line list lies at the first.
    static std::string PickLocation(int n);
    // The id of the location with that scan code.
    std::int64_t LocationId(const std::string& scanCode);
    // How many lines of the list the warehouse holds as picked.
    std::int64_t PickedLines(std::int64_t list);
    // The server's request log so far, one line per request. Read it only
    // while no request is in flight.
    std::string RequestLog() const { return m_log.str(); }

    static constexpr std::int64_t kLongList = 1;
    static constexpr std::int64_t kAnchorList = 900;
    static constexpr std::int64_t kAnchorDevice = 5088;
    static constexpr const char* kAnchorDeviceCode = "HH02";

private:
    std::filesystem::path m_folder;
    std::unique_ptr<server::SqliteStore> m_store;
    std::ostringstream m_log;
    std::unique_ptr<server::HarvoServer> m_server;
    std::thread m_thread;
    std::uint16_t m_port = 0;
};

} // namespace harvo::bench
