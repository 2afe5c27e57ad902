#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string_view>

namespace harvo::server::testing {

// Waits, without polling, until `file` exists or the child `pid` ends: true
// for the file, false for the end. Throws when neither happens in `timeout`.
bool WaitForFileOrExit(const std::filesystem::path& file, pid_t pid,
                       std::chrono::milliseconds timeout);

// Waits, without polling, until `file` holds `text` or the child `pid` ends:
// true for the text. Throws when neither happens in `timeout`.
bool WaitForText(const std::filesystem::path& file, std::string_view text, pid_t pid,
                 std::chrono::milliseconds timeout);

// Waits until the child `pid` ends, at most `timeout`; true when it did, and
// then it has been reaped.
bool WaitForExit(pid_t pid, std::chrono::milliseconds timeout);

} // namespace harvo::server::testing
