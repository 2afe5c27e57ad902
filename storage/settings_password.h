#pragma once

#include <string>
#include <string_view>

namespace harvo {

// The password that guards the settings screen. It is a setting of the
// installation: the file "Harvo.password" beside the settings file holds a
// libsodium password hash of it, and while that file is missing the default
// applies. The password itself is never stored, logged or shown; only its hash
// reaches the disk.
class SettingsPassword final {
public:
    // The password of an installation that never set one.
    static constexpr std::string_view kDefault = "386";

    enum class StoreResult {
        Stored,
        Empty,            // an empty password is refused
        ControlCharacter, // one the password dialog cannot take, so nobody could type it
        HashFailed,       // out of memory for the hash
        NotWritten,       // the file could not be replaced; the old one stays
    };

    // The device path of the file for the running program: the settings
    // file's folder and "Harvo.password".
    static std::string FilePath();

    SettingsPassword();
    explicit SettingsPassword(std::string devicePath);

    const std::string& devicePath() const { return m_devicePath; }

    // Whether the typed text is the password: the whole text, exactly (case
    // and spaces count). A file that exists but cannot be read or holds no
    // valid hash accepts nothing, not even the default, so damaging the file
    // never opens the settings; setting the password again repairs it. A
    // hash whose parameters cost more than the ones Store writes counts as
    // damaged and is not verified. The check takes about 100 ms by design.
    bool Accepts(std::string_view typed) const;

    enum class Verdict {
        Accepted,
        Refused,
        // The file exists but holds no usable hash: nothing is accepted until
        // the password is set again (harvo --set-settings-password).
        FileDamaged,
    };
    Verdict Check(std::string_view typed) const;

    // Hashes the password and replaces the file with the hash, so a crash
    // leaves the old file or the new one whole.
    StoreResult Store(std::string_view password) const;

private:
    std::string m_devicePath;
};

} // namespace harvo
