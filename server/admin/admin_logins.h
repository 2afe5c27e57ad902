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
// address, that address is locked for a while, and the lock doubles with
// every further wrong one; all addresses together have a slow, steady
// allowance of wrong passwords too, and beyond it every address is locked. A
// locked try is not turned away: the page checks it after a short, fixed
// delay (kLockedDelay), so an attacker who keeps addresses locked slows every
// guess down but never locks the supervisor out. Sessions live in memory and
// end after eight idle hours, on logout, or when a new password is set.

class AdminLogins final {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr int kFreeTries = 10;
    static constexpr std::chrono::seconds kFirstWait{30};
    static constexpr std::chrono::hours kIdleLimit{8};
    static constexpr std::size_t kMaxSessions = 1000;
    static constexpr std::size_t kMaxTrackedAddresses = 10000;
    // Wrong passwords of all addresses together: this many at once, then one
    // more for every kGlobalRefill.
    static constexpr double kGlobalFreeTries = 30;
    static constexpr std::chrono::seconds kGlobalRefill{10};
    // The wait before a locked try is checked.
    static constexpr std::chrono::seconds kLockedDelay{2};

    explicit AdminLogins(AdminPassword password,
                         std::function<Clock::time_point()> now = &Clock::now);

    enum class Result { Accepted, Refused, Throttled };
    struct Attempt {
        Result result = Result::Refused;
        std::string session;
        // How long the address must wait before its next try.
        std::chrono::seconds wait{0};
    };
    // `waited`: the try waited kLockedDelay, so it is checked even while
    // locked; without it a locked try is Throttled unchecked.
    Attempt LogIn(const std::string& client, std::string_view password, bool waited = false);
    // Whether a try from `client` is locked now, and so waits before it is
    // checked.
    bool Locked(const std::string& client);

    // How a request meets its session: a person's own request renews the idle
    // limit, a page refreshing itself only reads it.
    enum class Use { ByPerson, BySelfRefresh };
    // The CSRF token of a live session, or nothing.
    std::optional<std::string> Csrf(std::string_view session, Use use = Use::ByPerson);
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

    bool LockedLocked(const std::string& client, Clock::time_point now);
    void RefillLocked(Clock::time_point now);
    // Ends every session when the password is no longer the one they were
    // opened with.
    void ForgetSessionsOfOtherPasswordsLocked(const std::string& hash);

    AdminPassword m_password;
    std::function<Clock::time_point()> m_now;
    std::mutex m_mutex;
    std::unordered_map<std::string, Failures> m_failures;
    std::unordered_map<std::string, Session> m_sessions;
    // The hash of the password the sessions were opened with.
    std::string m_sessionsHash;
    double m_globalTries = kGlobalFreeTries;
    Clock::time_point m_globalUpdated{};
    bool m_globalStarted = false;
};

} // namespace harvo::server
