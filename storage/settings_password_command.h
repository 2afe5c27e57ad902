#pragma once

#include <iosfwd>

namespace harvo {

class SettingsPassword;

// "harvo --set-settings-password": reads the new password twice and stores it.
// From a terminal both entries are typed without echo after a prompt written to
// that terminal; from anything else (a pipe, a file) they are the first two
// lines. An empty password, two entries that differ or missing input change
// nothing. Messages go to `out` (success) and `err` (refusals), never the
// password. Gives the exit status: 0 when the password was changed, else 1.
int RunSetSettingsPassword(int inputFd, const SettingsPassword& password, std::ostream& out,
                           std::ostream& err);

} // namespace harvo
