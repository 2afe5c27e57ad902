#pragma once

#include <filesystem>
#include <string>

namespace harvo::test {

// A tiny tmpfs mounted over a folder, to see what the program does on a full
// or a read-only disk. It is mounted in a mount namespace of this test process
// alone, so nothing outside the test ever sees it; where the process may not
// have one (no CAP_SYS_ADMIN and no user namespaces), mounted() is false and
// the test skips.
class SmallFileSystem final {
public:
    // Mounts an empty tmpfs of `kibibytes` over the folder, creating it.
    SmallFileSystem(const std::filesystem::path& folder, int kibibytes);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool mounted() const { return m_mounted; }
    // Why it could not be mounted.
    const std::string& problem() const { return m_problem; }

    // Fills the free space with a file of its own, so the next write fails
    // with "no space left on device"; Free() removes it again.
    void Fill();
    void Free();
    // Mounts it again read-only, or writable again; the files stay.
    bool SetReadOnly(bool readOnly);

private:
    std::filesystem::path m_folder;
    bool m_mounted = false;
    std::string m_problem;
};

} // namespace harvo::test
