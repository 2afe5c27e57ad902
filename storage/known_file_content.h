#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace harvo {

// What one file held when the program last read or wrote it, with the file's
// identity at that moment (device, inode, size, modification time to the
// nanosecond). A file that would be written with the same text again is
// looked at with a single stat instead of being read: the text is known to be
// unchanged while the identity is. Another program that replaces or edits the
// file changes the identity, and the file is then read again. It never writes
// anything itself and never remembers a text it did not see on the disk.
class KnownFileContent final {
public:
    // True when the file behind devicePath, under the device folder root, is
    // known to hold exactly `text` (the text before any code-page conversion)
    // and is the same file, unchanged, as when that was seen.
    bool Holds(const std::filesystem::path& root, std::string_view devicePath,
               std::string_view text) const;

    // Reads the file at hostPath (which HostPath gave for devicePath) and
    // compares it with `bytes`, the text as it lies on the disk. When it holds
    // them, the file's identity from the same open file is remembered with
    // `text`; otherwise nothing is remembered.
    bool Check(const std::filesystem::path& root, std::string_view devicePath,
               const std::filesystem::path& hostPath, std::string_view text,
               std::string_view bytes);

    // Nothing is known any more.
    void Forget();

private:
    struct Identity {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = -1;
        time_t seconds = 0;
        long nanoseconds = 0;
        bool operator==(const Identity&) const = default;
    };

    bool m_known = false;
    std::filesystem::path m_root;
    std::string m_devicePath;
    std::filesystem::path m_hostPath;
    std::string m_text;
    Identity m_identity;
};

} // namespace harvo
