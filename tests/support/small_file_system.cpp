#include "support/small_file_system.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace harvo::test {

namespace {

namespace fs = std::filesystem;

constexpr const char* kFillerName = ".filler";

// Enters a mount namespace of this process's own, once: as root directly, or
// through a user namespace where unprivileged ones are allowed. Mounts are
// made private first, so none leaks back to the namespace the test came from.
bool EnterOwnMountNamespace(std::string& problem) {
    static int entered = -1;
    static std::string reason;
    if (entered < 0) {
        if (::unshare(CLONE_NEWNS) != 0 && ::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
            reason = std::string("no mount namespace of its own: ") + std::strerror(errno);
            entered = 0;
        } else if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            reason = std::string("mounts cannot be made private: ") + std::strerror(errno);
            entered = 0;
        } else {
            entered = 1;
        }
    }
    problem = reason;
    return entered == 1;
}

} // namespace

SmallFileSystem::SmallFileSystem(const fs::path& folder, int kibibytes) : m_folder(folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (!EnterOwnMountNamespace(m_problem)) {
        return;
    }
    const std::string options = "size=" + std::to_string(kibibytes) + "k,mode=0755";
    if (::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        m_problem = std::string("tmpfs cannot be mounted: ") + std::strerror(errno);
        return;
    }
    m_mounted = true;
}

SmallFileSystem::~SmallFileSystem() {
    if (m_mounted) {
        ::umount2(m_folder.c_str(), MNT_DETACH);
    }
}

void SmallFileSystem::Fill() {
    const fs::path filler = m_folder / kFillerName;
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        return;
    }
    const std::vector<char> block(4096, 'x');
    // tmpfs hands out whole pages; single bytes take the last of them.
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    while (::write(fd, block.data(), 1) > 0) {
    }
    ::close(fd);
}

void SmallFileSystem::Free() {
    std::error_code ec;
    fs::remove(m_folder / kFillerName, ec);
}

bool SmallFileSystem::SetReadOnly(bool readOnly) {
    const unsigned long flags = MS_REMOUNT | MS_NOSUID | MS_NODEV | (readOnly ? MS_RDONLY : 0);
    return m_mounted && ::mount(nullptr, m_folder.c_str(), nullptr, flags, nullptr) == 0;
}

} // namespace harvo::test
