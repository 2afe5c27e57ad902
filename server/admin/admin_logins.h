#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "server/admin/admin_password.h"

namespace harvo::server {

// Who is logged in to the supervisor's page. A login that passes the password
// opens a session named by a random token (the cookie) with its own random
// CSRF token for the forms. After ten wrong passwords in a row from one
// address, that address must wait before its next try, and the wait doubles
// with every further wrong one; while it waits, no password is even checked.
// Sessions live in memory and end after eight idle hours or on logout.
class AdminLogins final {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr int kFreeTries = 10;
    static constexpr std::chrono::seconds kFirstWait{30};
    static constexpr std::chrono::hours kIdleLimit{8};
    static constexpr std::size_t kMaxSessions = 1000;
    static constexpr std::size_t kMaxTrackedAddresses = 10000;

    explicit AdminLogins(AdminPassword password,
                         std::function<Clock::time_point()> now = &Clock::now);

    enum class Result { Accepted, Refused, Throttled };
    struct Attempt {
        Result result = Result::Refused;
        std::string session;
        // How long the address must wait before its next try.
        std::chrono::seconds wait{0};
    };
    Attempt LogIn(const std::string& client, std::string_view password);

    // The CSRF token of a live session (which counts as used now), or nothing.
    std::optional<std::string> Csrf(std::string_view session);
    void LogOut(std::string_view session);

    // 32 random bytes as hex.
    static std::string NewToken();
    // Compares two tokens in time that does not depend on where they differ.
    static bool SameToken(std::string_view a, std::string_view b);

private:
    struct Failures {
        int count = 0;
        Clock::time_point lockedUntil{};
    };
    struct Session {
        std::string csrf;
        Clock::time_point lastUsed{};
    };

    AdminPassword m_password;
    std::function<Clock::time_point()> m_now;
    std::mutex m_mutex;
    std::unordered_map<std::string, Failures> m_failures;
    std::unordered_map<std::string, Session> m_sessions;
};

} // namespace harvo::server
