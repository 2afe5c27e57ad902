#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace harvo::server {

// The password of the supervisor's page. There is no default: until a
// password is set with `harvo-server --db FILE --set-admin-password`, the page
// does not start. Only a libsodium password hash is stored, in a file beside
// the database readable by its owner alone; the password itself is never
// stored, logged or shown.
class AdminPassword final {
public:
    static constexpr std::size_t kMinimumLength = 8;

    enum class StoreResult { Stored, TooShort, ControlCharacter, HashFailed, NotWritten };

    explicit AdminPassword(std::filesystem::path file) : m_file(std::move(file)) {}
    // The file of the warehouse in `databasePath`: the same name with
    // ".admin-password" added.
    static AdminPassword ForDatabase(const std::string& databasePath);

    const std::filesystem::path& file() const { return m_file; }
    // Whether the file holds a hash; a damaged file counts as none.
    bool IsSet() const;
    // Whether the typed text is the password, exactly. Accepts nothing while
    // no password is set. `hash`, when given, becomes the hash it was
    // checked against (empty while none is set).
    bool Accepts(std::string_view typed, std::string* hash = nullptr) const;
    // The stored hash, empty while none is set: a new password is a new hash.
    std::string Hash() const;
    // Hashes the password and replaces the file atomically.
    StoreResult Store(std::string_view password) const;

private:
    std::filesystem::path m_file;
};

} // namespace harvo::server
