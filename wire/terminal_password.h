#pragma once

#include <optional>
#include <string>

namespace harvo::wire {

// Asks for a new password twice, for the command lines of both programs: on a terminal without
// echo, otherwise as two lines of standard input (for scripts). The entry, or nothing with the
// reason in `problem` when the input ended, a line was too long or the two
// entries differ.
class TerminalPassword final {
public:
    static std::optional<std::string> ReadTwice(int inputFd, const std::string& what,
                                                std::string& problem);
};

} // namespace harvo::wire
