#pragma once

#include <optional>
#include <string>

namespace harvo::server {

// Asks for a new password twice: on a terminal without echo, otherwise as two
// lines of standard input (for scripts). The entry, or nothing with the
// reason in `problem` when the input ended, a line was too long or the two
// entries differ.
class PasswordPrompt final {
public:
    static std::optional<std::string> ReadTwice(int inputFd, const std::string& what,
                                                std::string& problem);
};

} // namespace harvo::server
