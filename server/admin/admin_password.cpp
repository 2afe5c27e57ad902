/*
 * Keeps the admin password as one libsodium hash string in a small file and checks typed text
 * against it. Nothing is cached: IsSet, Hash and Accepts each read the file again through
 * ReadHash, so a newly stored password counts from the next call. Store validates, hashes and then
 * swaps the file through ReplaceFile.
 */
#include "server/admin/admin_password.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <optional>
#include <system_error>

#include <sodium.h>

namespace harvo::server {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxFileSize = 4 * crypto_pwhash_STRBYTES;

std::optional<std::string> ReadHash(const fs::path& file) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) {
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    std::string hash(kMaxFileSize + 1, '\0');
    in.read(hash.data(), static_cast<std::streamsize>(hash.size()));
    // A file shorter than the buffer sets eof and fail but not bad, so only bad means a read
    // error; gcount then gives the real length.
    if (in.bad()) {
        return std::nullopt;
    }
    hash.resize(static_cast<std::size_t>(in.gcount()));
    while (!hash.empty() && (hash.back() == '\n' || hash.back() == '\r')) {
        hash.pop_back();
    }
    // crypto_pwhash_STRBYTES includes the closing zero byte, so a valid hash is shorter than that.
    // An inner zero would cut the string that c_str() hands to libsodium.
    if (hash.empty() || hash.size() >= crypto_pwhash_STRBYTES ||
        hash.find('\0') != std::string::npos || !hash.starts_with("$argon2")) {
        return std::nullopt;
    }
    return hash;
}

// Writes beside the target and renames over it, so a crash leaves the old
// file or the new one whole; the file is its owner's alone from the start.
bool ReplaceFile(const fs::path& file, const std::string& text) {
    const fs::path temporary = file.string() + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    // The mode given to open applies only to a newly created file; a leftover temporary file would
    // keep its old one.
    bool ok = ::fchmod(fd, 0600) == 0;
    std::size_t written = 0;
    while (ok && written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        ok = n > 0;
        written += n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    // The data must reach the disk before the rename, or a crash could leave the new name on
    // incomplete contents.
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(temporary.c_str(), file.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace

AdminPassword AdminPassword::ForDatabase(const std::string& databasePath) {
    return AdminPassword(fs::path(databasePath + ".admin-password"));
}

bool AdminPassword::IsSet() const {
    return ReadHash(m_file).has_value();
}

std::string AdminPassword::Hash() const {
    return ReadHash(m_file).value_or(std::string());
}

bool AdminPassword::Accepts(std::string_view typed, std::string* checked) const {
    // One read serves both the check and `checked`, so the caller gets the very hash that was
    // compared.
    const auto hash = ReadHash(m_file);
    if (checked != nullptr) {
        *checked = hash.value_or(std::string());
    }
    if (!hash || sodium_init() < 0) {
        return false;
    }
    return crypto_pwhash_str_verify(hash->c_str(), typed.data(), typed.size()) == 0;
}

AdminPassword::StoreResult AdminPassword::Store(std::string_view password) const {
    for (const char c : password) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            return StoreResult::ControlCharacter;
        }
    }
    std::size_t characters = 0;
    for (const char c : password) {
        // Counts UTF-8 characters by skipping continuation bytes: "ü" is two bytes but adds one.
        characters += (static_cast<unsigned char>(c) & 0xc0) != 0x80 ? 1 : 0;
    }
    if (characters < kMinimumLength) {
        return StoreResult::TooShort;
    }
    char hash[crypto_pwhash_STRBYTES];
    if (sodium_init() < 0 || crypto_pwhash_str(hash, password.data(), password.size(),
                                               crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                               crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
        return StoreResult::HashFailed;
    }
    return ReplaceFile(m_file, std::string(hash) + "\n") ? StoreResult::Stored
                                                         : StoreResult::NotWritten;
}

} // namespace harvo::server
