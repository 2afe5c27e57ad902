#include "storage/settings_password.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <system_error>

#include <sodium.h>

#include "storage/device_folder.h"
#include "storage/file_helpers.h"

namespace harvo {

namespace {

namespace fs = std::filesystem;

// A hash string with its line feed is far shorter; a longer file is not ours.
constexpr std::size_t kMaxFileSize = 4 * crypto_pwhash_STRBYTES;

bool SodiumReady() {
    // Safe to call from any thread and as often as needed.
    return sodium_init() >= 0;
}

bool HasControlCharacter(std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            return true;
        }
    }
    return false;
}

// True for a hash string that libsodium recognises: an Argon2 or scrypt
// string whose parameters it can read. crypto_pwhash_str_needs_rehash gives -1
// exactly for strings it cannot parse.
bool IsUsableHash(const std::string& hash) {
    return crypto_pwhash_str_needs_rehash(hash.c_str(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != -1;
}

// The number after `name` ("m=") in the parameters of a hash string, or -1.
long long HashParameter(std::string_view parameters, std::string_view name) {
    std::size_t at = 0;
    while (at < parameters.size()) {
        const std::size_t end = std::min(parameters.find(',', at), parameters.size());
        const std::string_view field = parameters.substr(at, end - at);
        if (field.starts_with(name)) {
            long long value = -1;
            const std::string_view digits = field.substr(name.size());
            const auto [last, error] =
                std::from_chars(digits.data(), digits.data() + digits.size(), value);
            return error == std::errc() && last == digits.data() + digits.size() ? value : -1;
        }
        at = end + 1;
    }
    return -1;
}

// Whether verifying the hash costs no more than the hashes this program
// writes: Argon2id with the interactive limits, one lane. A file naming
// larger ones ("m=1048576,t=16") would hold the device for seconds and take
// a gigabyte at every attempt.
bool CostsNoMoreThanOurs(std::string_view hash) {
    constexpr std::string_view kPrefix = "$argon2id$v=19$";
    if (!hash.starts_with(kPrefix)) {
        return false;
    }
    hash.remove_prefix(kPrefix.size());
    const std::string_view parameters = hash.substr(0, hash.find('$'));
    const long long memoryKiB = HashParameter(parameters, "m=");
    const long long passes = HashParameter(parameters, "t=");
    const long long lanes = HashParameter(parameters, "p=");
    return memoryKiB > 0 &&
           static_cast<unsigned long long>(memoryKiB) <=
               crypto_pwhash_MEMLIMIT_INTERACTIVE / 1024 &&
           passes > 0 &&
           static_cast<unsigned long long>(passes) <= crypto_pwhash_OPSLIMIT_INTERACTIVE &&
           lanes == 1;
}

enum class HashFile { Missing, Unusable, Read };

HashFile ReadHash(const std::string& devicePath, std::string& hash) {
    const auto path = HostPath(devicePath);
    if (!path) {
        return HashFile::Unusable;
    }
    std::error_code ec;
    const fs::file_status status = fs::status(*path, ec);
    if (status.type() == fs::file_type::not_found) {
        return HashFile::Missing;
    }
    if (ec || status.type() != fs::file_type::regular) {
        return HashFile::Unusable;
    }
    std::ifstream in(*path, std::ios::binary);
    if (!in) {
        return HashFile::Unusable;
    }
    hash.assign(kMaxFileSize + 1, '\0');
    in.read(hash.data(), static_cast<std::streamsize>(hash.size()));
    if (in.bad()) {
        return HashFile::Unusable;
    }
    hash.resize(static_cast<std::size_t>(in.gcount()));
    if (hash.size() > kMaxFileSize) {
        return HashFile::Unusable;
    }
    while (!hash.empty() && (hash.back() == '\n' || hash.back() == '\r')) {
        hash.pop_back();
    }
    return HashFile::Read;
}

} // namespace

std::string SettingsPassword::FilePath() {
    const std::string folder = ProgramFolder();
    return folder == "\\" ? "\\Harvo.password" : folder + "\\Harvo.password";
}

SettingsPassword::SettingsPassword() : SettingsPassword(FilePath()) {}

SettingsPassword::SettingsPassword(std::string devicePath) : m_devicePath(std::move(devicePath)) {}

bool SettingsPassword::Accepts(std::string_view typed) const {
    return Check(typed) == Verdict::Accepted;
}

SettingsPassword::Verdict SettingsPassword::Check(std::string_view typed) const {
    std::string hash;
    switch (ReadHash(m_devicePath, hash)) {
    case HashFile::Missing:
        return typed == kDefault ? Verdict::Accepted : Verdict::Refused;
    case HashFile::Unusable:
        return Verdict::FileDamaged;
    case HashFile::Read:
        break;
    }
    // The verification needs a terminated string and refuses anything that is
    // not a hash it knows, a password written in the clear included.
    if (hash.empty() || hash.find('\0') != std::string::npos || !CostsNoMoreThanOurs(hash)) {
        return Verdict::FileDamaged;
    }
    if (!SodiumReady()) {
        return Verdict::Refused;
    }
    if (crypto_pwhash_str_verify(hash.c_str(), typed.data(), typed.size()) == 0) {
        return Verdict::Accepted;
    }
    // A wrong password and a damaged hash both fail the verification; only a
    // hash that libsodium can parse tells them apart.
    return IsUsableHash(hash) ? Verdict::Refused : Verdict::FileDamaged;
}

SettingsPassword::StoreResult SettingsPassword::Store(std::string_view password) const {
    if (password.empty()) {
        return StoreResult::Empty;
    }
    if (HasControlCharacter(password)) {
        return StoreResult::ControlCharacter;
    }
    char hash[crypto_pwhash_STRBYTES];
    if (!SodiumReady() || crypto_pwhash_str(hash, password.data(), password.size(),
                                            crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                            crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
        return StoreResult::HashFailed;
    }
    const auto path = HostPath(m_devicePath);
    if (!path) {
        return StoreResult::NotWritten;
    }
    std::error_code ec;
    fs::create_directories(path->parent_path(), ec);
    if (!ReplaceFileAtomically(*path, std::string(hash) + "\n")) {
        return StoreResult::NotWritten;
    }
    return StoreResult::Stored;
}

} // namespace harvo
