/*
 * Translates the storage class's verdict on a typed text into the PasswordVerdict a PasswordCheck
 * returns.
 */
#include "shell/switch/settings_password_check.h"

#include "storage/settings_password.h"

namespace harvo {

PasswordVerdict CheckSettingsPassword(std::string_view typed) {
    using Kind = PasswordVerdict::Kind;
    switch (SettingsPassword().Check(typed)) {
    case SettingsPassword::Verdict::Accepted:
        return Kind::Accepted;
    case SettingsPassword::Verdict::FileDamaged:
        return Kind::FileDamaged;
    // Leaves for the final return, so a value outside the enumerators is refused too.
    case SettingsPassword::Verdict::Refused:
        break;
    }
    return Kind::Refused;
}

} // namespace harvo
