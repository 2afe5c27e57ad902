#pragma once

#include <string_view>

namespace harvo {

// Owns one POSIX file descriptor and closes it when it goes. The file helpers
// use raw descriptors because they must tell a read error from the end of a
// file and flush a file to disk before renaming it.
class UniqueFd final {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    ~UniqueFd();
    UniqueFd(UniqueFd&& other) noexcept : m_fd(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    bool valid() const { return m_fd >= 0; }
    int get() const { return m_fd; }
    int release();
    // Closes now and tells whether the close succeeded: a failed close can be
    // the first sign of a write that did not reach the disk.
    bool close();

    // Writes all bytes, resuming after interrupted or short writes.
    bool writeAll(std::string_view bytes) const;

private:
    int m_fd = -1;
};

} // namespace harvo
