#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "storage/file_helpers.h"
#include "storage/unique_fd.h"

namespace harvo {

// A text file replaced by a text given in parts, for texts too large to be
// held twice. The parts go to a temporary file beside it, in the bytes
// WriteTextFile would write for the whole text; the file itself is replaced
// only by Commit, and left as it was when the replacement is dropped.
class TextFileReplacement final {
public:
    TextFileReplacement(std::string_view devicePath, Durability durability);
    ~TextFileReplacement();
    TextFileReplacement(const TextFileReplacement&) = delete;
    TextFileReplacement& operator=(const TextFileReplacement&) = delete;

    // The next part, in UTF-8; a character may be split between two parts.
    void Append(std::string_view utf8Text);
    // Puts the text in the file's place; the error tells why it could not.
    std::error_code Commit();

private:
    void Convert(std::string_view utf8Text);
    void ConvertPending();
    void Flush();

    std::filesystem::path m_target;
    std::filesystem::path m_temporary;
    UniqueFd m_fd;
    Durability m_durability;
    std::error_code m_error;
    bool m_written = true;
    // The text ended at a NUL character, as WriteTextFile's does.
    bool m_ended = false;
    bool m_committed = false;
    // The end of the last part that may begin a character the next part ends.
    std::string m_pending;
    std::string m_buffer;
};

} // namespace harvo
