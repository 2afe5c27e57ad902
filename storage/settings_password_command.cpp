/*
 * Takes a new settings password from the input descriptor, hands it to Store and turns the result
 * into one message and an exit status. Only a stored password writes to `out` and gives 0. Each
 * refusal goes to `err` and gives 1.
 */
#include "storage/settings_password_command.h"

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include <sodium.h>

#include "storage/device_folder.h"
#include "storage/settings_password.h"
#include "wire/terminal_password.h"

namespace harvo {

namespace {

// Falls back to the device path when it maps to no host path; Store reports NotWritten in that
// case too, so its message still names a file.
std::string HostPathText(const SettingsPassword& password) {
    const auto path = HostPath(password.devicePath());
    return path ? path->string() : password.devicePath();
}

} // namespace

int RunSetSettingsPassword(int inputFd, const SettingsPassword& password, std::ostream& out,
                           std::ostream& err) {
    std::string problem;
    std::optional<std::string> entry =
        wire::TerminalPassword::ReadTwice(inputFd, "settings password", problem);
    if (!entry) {
        err << "harvo: " << problem << "; nothing was changed.\n";
        return 1;
    }
    const SettingsPassword::StoreResult stored = password.Store(*entry);
    // Wiped after Store has read it and before the switch, so no return below skips it; capacity
    // also covers bytes past the text's end.
    sodium_memzero(entry->data(), entry->capacity());
    switch (stored) {
    case SettingsPassword::StoreResult::Stored:
        out << "The settings password is changed (" << HostPathText(password) << ").\n";
        return 0;
    case SettingsPassword::StoreResult::Empty:
        err << "harvo: the settings password must not be empty; nothing was changed.\n";
        return 1;
    case SettingsPassword::StoreResult::ControlCharacter:
        err << "harvo: the settings password must not contain control characters such as tabs; "
               "nothing was changed.\n";
        return 1;
    case SettingsPassword::StoreResult::HashFailed:
        err << "harvo: not enough memory to hash the password; nothing was changed.\n";
        return 1;
    case SettingsPassword::StoreResult::NotWritten:
        err << "harvo: cannot write " << HostPathText(password) << "; nothing was changed.\n";
        return 1;
    }
    // Reached only if `stored` matches no case above; counts as failure.
    return 1;
}

} // namespace harvo
