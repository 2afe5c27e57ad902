#include "storage/known_file_content.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "storage/unique_fd.h"

namespace harvo {

bool KnownFileContent::Holds(const std::filesystem::path& root, std::string_view devicePath,
                             std::string_view text) const {
    if (!m_known || text != m_text || devicePath != m_devicePath || root != m_root) {
        return false;
    }
    // The host path was checked against links leading out of the device
    // folder when the text was seen. A stat changes nothing, and the same
    // device and inode are the same file wherever the path now leads.
    struct stat info {};
    if (::stat(m_hostPath.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return false;
    }
    const Identity now{info.st_dev, info.st_ino, info.st_size, info.st_mtim.tv_sec,
                       info.st_mtim.tv_nsec};
    return now == m_identity;
}

bool KnownFileContent::Check(const std::filesystem::path& root, std::string_view devicePath,
                             const std::filesystem::path& hostPath, std::string_view text,
                             std::string_view bytes) {
    Forget();
    // The type is checked on the open file; O_NONBLOCK keeps a FIFO in the
    // file's place from blocking the open itself.
    UniqueFd fd(::open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (!fd.valid() || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<std::size_t>(info.st_size) != bytes.size()) {
        return false;
    }
    // Read to its end, so a file that grew since the fstat does not compare
    // equal.
    std::array<char, 4096> block{};
    std::size_t at = 0;
    while (true) {
        const ssize_t count = ::read(fd.get(), block.data(), block.size());
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            return false;
        }
        if (count == 0) {
            break;
        }
        const auto length = static_cast<std::size_t>(count);
        if (length > bytes.size() - at ||
            bytes.compare(at, length, std::string_view(block.data(), length)) != 0) {
            return false;
        }
        at += length;
    }
    if (at != bytes.size()) {
        return false;
    }
    // The identity before the read: an edit during or after it changes the
    // modification time, so the next look reads the file again.
    m_known = true;
    m_root = root;
    m_devicePath = devicePath;
    m_hostPath = hostPath;
    m_text = text;
    m_identity =
        Identity{info.st_dev, info.st_ino, info.st_size, info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
    return true;
}

void KnownFileContent::Forget() {
    m_known = false;
    m_text.clear();
}

} // namespace harvo
