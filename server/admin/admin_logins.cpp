/*
 * Checks passwords, slows down guessing and keeps the sessions. LogIn looks at the locks, checks
 * the password without the mutex, then takes the mutex again to record a failure or open a
 * session; Csrf later looks that session up for each request. One mutex guards the failure counts,
 * the shared allowance and the sessions, and the private methods ending in Locked expect it to be
 * held.
 */
#include "server/admin/admin_logins.h"

#include <algorithm>

#include <sodium.h>

namespace harvo::server {

AdminLogins::AdminLogins(AdminPassword password, std::function<Clock::time_point()> now)
    : m_password(std::move(password)), m_now(std::move(now)) {}

std::string AdminLogins::NewToken() {
    unsigned char bytes[32];
    if (sodium_init() < 0) {
        throw std::runtime_error("libsodium cannot start");
    }
    randombytes_buf(bytes, sizeof bytes);
    // Two digits a byte and the closing null: 65 characters for 32 bytes.
    char hex[2 * sizeof bytes + 1];
    sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
    return hex;
}

bool AdminLogins::SameToken(std::string_view a, std::string_view b) {
    // Two empty tokens do not match, so a missing token never equals another missing one.
    if (a.size() != b.size() || a.empty()) {
        return false;
    }
    return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

void AdminLogins::RefillLocked(Clock::time_point now) {
    // The first call only starts the clock; the allowance is already full.
    if (!m_globalStarted) {
        m_globalStarted = true;
        m_globalUpdated = now;
        return;
    }
    // Fractions count: 25 seconds add 2.5 tries, up to the cap of 30. A clock that went backwards
    // adds nothing.
    const double refills = std::chrono::duration<double>(now - m_globalUpdated).count() /
                           std::chrono::duration<double>(kGlobalRefill).count();
    m_globalTries = std::min(kGlobalFreeTries, m_globalTries + std::max(refills, 0.0));
    m_globalUpdated = now;
}

bool AdminLogins::LockedLocked(const std::string& client, Clock::time_point now) {
    RefillLocked(now);
    if (m_globalTries < 1) {
        return true;
    }
    const auto found = m_failures.find(client);
    return found != m_failures.end() && found->second.lockedUntil > now;
}

bool AdminLogins::Locked(const std::string& client) {
    std::lock_guard lock(m_mutex);
    return LockedLocked(client, m_now());
}

void AdminLogins::ForgetSessionsOfOtherPasswordsLocked(const std::string& hash) {
    if (hash != m_sessionsHash) {
        m_sessions.clear();
        m_sessionsHash = hash;
    }
}

AdminLogins::Attempt AdminLogins::LogIn(const std::string& client, std::string_view password,
                                        bool waited) {
    {
        std::lock_guard lock(m_mutex);
        const Clock::time_point now = m_now();
        if (!waited && LockedLocked(client, now)) {
            const auto found = m_failures.find(client);
            // Rounded up, so 1.2 seconds left are reported as 2 and a caller never returns too
            // early. If only the shared allowance is used up, one refill period is given.
            const auto left =
                found != m_failures.end() && found->second.lockedUntil > now
                    ? std::chrono::ceil<std::chrono::seconds>(found->second.lockedUntil - now)
                    : std::chrono::seconds(kGlobalRefill);
            return Attempt{Result::Throttled, {}, left};
        }
    }
    // The hash check takes a while on purpose; it runs outside the lock.
    std::string hash;
    const bool accepted = m_password.Accepts(password, &hash);
    std::lock_guard lock(m_mutex);
    // The time is read again because the hash check has taken some.
    const Clock::time_point now = m_now();
    if (!accepted) {
        RefillLocked(now);
        // The debt stops at -30, so after a flood the lock ends at most 31 refills, or 310
        // seconds, after the last wrong try.
        m_globalTries = std::max(m_globalTries - 1, -kGlobalFreeTries);
        if (m_failures.size() >= kMaxTrackedAddresses && !m_failures.contains(client)) {
            // Forget addresses that are not waiting, never one that is.
            std::erase_if(m_failures, [&](const auto& entry) {
                // Addresses with ten or more failures stay even after their lock ends, so their
                // next wrong try still doubles the wait.
                return entry.second.lockedUntil <= now && entry.second.count < kFreeTries;
            });
        }
        Failures& failures = m_failures[client];
        ++failures.count;
        if (failures.count < kFreeTries) {
            return Attempt{Result::Refused, {}, std::chrono::seconds(0)};
        }
        // The tenth failure waits 30 seconds, the eleventh 60, and from the fifteenth on it stays
        // at 960.
        const int doublings = std::min(failures.count - kFreeTries, 5);
        const auto wait = kFirstWait * (1 << doublings);
        failures.lockedUntil = now + wait;
        return Attempt{Result::Refused, {}, wait};
    }
    m_failures.erase(client);
    ForgetSessionsOfOtherPasswordsLocked(hash);
    std::erase_if(m_sessions,
                  [&](const auto& entry) { return now - entry.second.lastUsed > kIdleLimit; });
    // Idle sessions went first; only if the table is still full does the least recently used one
    // make room.
    if (m_sessions.size() >= kMaxSessions) {
        auto oldest = std::min_element(
            m_sessions.begin(), m_sessions.end(),
            [](const auto& a, const auto& b) { return a.second.lastUsed < b.second.lastUsed; });
        m_sessions.erase(oldest);
    }
    std::string token = NewToken();
    m_sessions[token] = Session{NewToken(), now};
    return Attempt{Result::Accepted, std::move(token), std::chrono::seconds(0)};
}

std::optional<std::string> AdminLogins::Csrf(std::string_view session, Use use) {
    if (session.empty()) {
        return std::nullopt;
    }
    // A small file read: a password set meanwhile (by another process, with
    // --set-admin-password) ends every session at once.
    const std::string hash = m_password.Hash();
    std::lock_guard lock(m_mutex);
    ForgetSessionsOfOtherPasswordsLocked(hash);
    const auto found = m_sessions.find(std::string(session));
    if (found == m_sessions.end()) {
        return std::nullopt;
    }
    const Clock::time_point now = m_now();
    if (now - found->second.lastUsed > kIdleLimit) {
        m_sessions.erase(found);
        return std::nullopt;
    }
    // A page left open and refreshing itself therefore still reaches the idle limit.
    if (use == Use::ByPerson) {
        found->second.lastUsed = now;
    }
    return found->second.csrf;
}

void AdminLogins::LogOut(std::string_view session) {
    std::lock_guard lock(m_mutex);
    m_sessions.erase(std::string(session));
}

} // namespace harvo::server
